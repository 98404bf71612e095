/*
 * Weighs a local mesh change before it happens, from the triangles it would make and those that
 * would border them. The constructor fills a table of fault marks by vertex index; `holds` reads
 * it to build the triangles it passes to the shared fold test. Each collapse carried out must be
 * followed by `collapsed`, or later calls miss the inherited marks.
 */
#include "shape_judge.h"

namespace remesh {
namespace {

// A face may turn by at most 60 degrees in one operation.
constexpr double MIN_NORMAL_COSINE = 0.5;

example_support::Point plain(const ShapeJudge::Point& p) { return {p[0], p[1], p[2]}; }

}  // namespace

ShapeJudge::ShapeJudge(const Mesh& mesh) : mesh_(mesh) {
  std::vector<example_support::Point> points;
  points.reserve(mesh.n_vertices());
  // Points are stored in iteration order but looked up by handle index, so the mesh must have no
  // gaps left by deleted vertices.
  for (VertexHandle v : mesh.vertices()) points.push_back(plain(mesh.point(v)));
  std::vector<example_support::Triangle> triangles;
  triangles.reserve(mesh.n_faces());
  for (FaceHandle face : mesh.faces()) {
    example_support::Triangle& t = triangles.emplace_back();
    int i = 0;
    for (VertexHandle v : mesh.fv_range(face)) t[i++] = static_cast<std::uint32_t>(v.idx());
  }
  marked_ = example_support::fault_corners(points, triangles);
}

std::optional<ShapeJudge::Normal> ShapeJudge::unit_normal(const Point& a, const Point& b,
                                                          const Point& c) {
  const std::array<example_support::Point, 3> at{plain(a), plain(b), plain(c)};
  if (example_support::flat(at)) return std::nullopt;
  return example_support::unit_normal(at[0], at[1], at[2]);
}

std::optional<ShapeJudge::Normal> ShapeJudge::normal_now(FaceHandle face) const {
  const example_support::TriangleAt t = triangle_now(face);
  if (example_support::flat(t.at)) return std::nullopt;
  return example_support::unit_normal(t.at[0], t.at[1], t.at[2]);
}

bool ShapeJudge::holds(const std::vector<FaceAfter>& made, const std::vector<FaceHandle>& removed,
                       const Merge& merge) const {
  made_.clear();
  around_.clear();
  for (const FaceAfter& face : made) {
    made_.push_back(triangle_of(face, merge));
    if (!face.was.is_valid()) continue;
    const std::optional<Normal> n = unit_normal(face.at[0], face.at[1], face.at[2]);
    const std::optional<Normal> before = normal_now(face.was);
    // A flat face has no normal, so the turn test is skipped if either side is flat. A cosine of
    // exactly 0.5 still passes.
    if (n && before && dot(*n, *before) < MIN_NORMAL_COSINE) return false;
  }
  for (FaceHandle face : removed) {
    for (Mesh::HalfedgeHandle h : mesh_.fh_range(face)) {
      const FaceHandle across = mesh_.face_handle(mesh_.opposite_halfedge_handle(h));
      // Border edges have no face across, and a neighbour that vanishes too is no longer there to
      // fold over.
      if (across.is_valid() && std::find(removed.begin(), removed.end(), across) == removed.end()) {
        around_.push_back(triangle_now(across));
      }
    }
  }
  return !example_support::makes_new_fault(made_, around_);
}

void ShapeJudge::collapsed(const Merge& merge) {
  if (marks(merge.removed) == 0) return;
  // A vertex made by a split can lie past the table's end: with 100 entries and kept index 120,
  // the table grows first, new entries unmarked.
  if (static_cast<std::size_t>(merge.kept.idx()) >= marked_.size()) {
    marked_.resize(mesh_.n_vertices(), 0);
  }
  marked_[merge.kept.idx()] |= marks(merge.removed);
}

// A corner a split has yet to create is -1, an identity no vertex has.
example_support::TriangleAt ShapeJudge::triangle_of(const FaceAfter& face,
                                                    const Merge& merge) const {
  example_support::TriangleAt t;
  for (int i = 0; i < 3; ++i) {
    t.corners[i] = face.corners[i].idx();
    t.at[i] = plain(face.at[i]);
    // The collapse has not happened yet, so the kept corner borrows the removed vertex's mark
    // here. Without a merge both handles are invalid and add 0.
    t.excused |= marks(face.corners[i]) | (face.corners[i] == merge.kept ? marks(merge.removed) : 0);
  }
  return t;
}

example_support::TriangleAt ShapeJudge::triangle_now(FaceHandle face) const {
  example_support::TriangleAt t;
  int i = 0;
  for (VertexHandle v : mesh_.fv_range(face)) {
    t.corners[i] = v.idx();
    t.at[i] = plain(mesh_.point(v));
    t.excused |= marks(v);
    ++i;
  }
  return t;
}

}  // namespace remesh
