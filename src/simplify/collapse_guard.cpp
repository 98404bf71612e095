#include "simplify/collapse_guard.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vorel::simplify {
namespace {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;
// Up to this many changed triangles, their pairs across the kept vertex's edges are found by
// comparing every two; more are sorted by corner.
constexpr std::size_t SMALL_FAN = 12;
// A vertex with a list longer than this keeps its ring as a set for the link condition. The
// fuzzer's build keeps it past a few triangles, so that its small meshes take that path, and
// checks each answer against marking.
#ifdef MODIFIER_COMMON_SIMPLIFY_CROSS_CHECK
constexpr std::size_t LONG_LIST = 4;
#else
constexpr std::size_t LONG_LIST = 64;
#endif

bool less_point(const double* a, const double* b) {
  return std::lexicographical_compare(a, a + 3, b, b + 3);
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

bool shape_normal(const double* p, const double* q, const double* r, double n[3], double* area) {
  // Start at the least position, keeping the orientation, as the check does: the same triangle
  // gives the same bits whichever corner a list starts at.
  const double* c[3] = {p, q, r};
  const int first = !less_point(q, p) && !less_point(r, p) ? 0 : !less_point(r, q) ? 1 : 2;
  const double* a = c[first];
  const double* b = c[(first + 1) % 3];
  const double* d = c[(first + 2) % 3];
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  n[0] = u[1] * w[2] - u[2] * w[1];
  n[1] = u[2] * w[0] - u[0] * w[2];
  n[2] = u[0] * w[1] - u[1] * w[0];
  const double length = std::sqrt(dot(n, n));
  if (area != nullptr) *area = 0.5 * length;
  double scale = 0.0;
  for (int i = 0; i < 3; ++i) scale = std::max({scale, std::abs(u[i]), std::abs(w[i])});
  if (!(length > scale * scale * 1e-6)) return false;
  for (int i = 0; i < 3; ++i) n[i] /= length;
  return true;
}

CollapseGuard::CollapseGuard(WorkingMesh& mesh, VertexMarks& marks, double normal_limit_degrees)
    : mesh_(mesh),
      cos_normal_limit_(std::cos(normal_limit_degrees * DEGREE)),
      cos_fold_(std::cos(FOLD_DEGREES * DEGREE)),
      marks_(marks),
      facts_(mesh.triangles.size() / 3) {
  assert(normal_limit_degrees > 0 && normal_limit_degrees <= 180);
  assert(mesh.twins.size() == mesh.triangles.size());
  const auto triangle_count = static_cast<std::uint32_t>(mesh.triangles.size() / 3);
  for (std::uint32_t t = 0; t < triangle_count; ++t) {
    std::copy_n(&mesh.twins[3 * t], 3, facts_[t].across);
    const std::uint32_t* c = &mesh.triangles[3 * t];
    double n[3];
    if (!shape_normal(mesh.position(c[0]), mesh.position(c[1]), mesh.position(c[2]), n)) continue;
    for (int i = 0; i < 3; ++i) facts_[t].normal[i] = static_cast<float>(n[i]);
  }
  std::vector<std::uint32_t>().swap(mesh.twins);
}

void CollapseGuard::commit() {
  // The collapse changed the long list's ring only if it changed one of its triangles, which then
  // held the removed vertex.
  if (hub_ != DEAD && (removed_ == hub_ || hub_ring_.contains(removed_))) hub_ = DEAD;
  for (const Changed& c : changed_) {
    for (int i = 0; i < 3; ++i) facts_[c.triangle].normal[i] = static_cast<float>(c.normal[i]);
  }
  // An emptied triangle's two outer neighbours now share the edge it had to the third corner.
  for (const Emptied& e : emptied_) {
    for (int side = 0; side < 2; ++side) {
      const std::uint32_t u = e.outer[side];
      if (u == DEAD) continue;
      std::uint32_t* across = facts_[u].across;
      std::uint32_t* slot = std::find(across, across + 3, e.triangle);
      assert(slot != across + 3);
      *slot = e.outer[1 - side];
    }
  }
}

std::uint32_t CollapseGuard::other_on_edge(std::uint32_t t, std::uint32_t a,
                                           std::uint32_t b) const {
  std::uint32_t found = DEAD;
  mesh_.for_each_triangle(a, [&](std::uint32_t u) {
    const std::uint32_t* c = &mesh_.triangles[3 * u];
    if (found == DEAD && u != t && (c[0] == b || c[1] == b || c[2] == b)) found = u;
  });
  return found;
}

bool CollapseGuard::keeps_manifold(std::uint32_t removed, std::uint32_t kept) {
  // One end's ring is marked and the other end's triangles walked. An end with a long list (a
  // vertex of high valence, a cone's apex) is not walked for each of its edges: its ring is kept
  // as a set until a collapse changes it, and each of its edges is judged from the other end.
  const std::uint32_t longer = mesh_.count[kept] >= mesh_.count[removed] ? kept : removed;
  if (mesh_.count[longer] <= LONG_LIST) return link_by_marks(removed, kept);
  const auto ring_of = [&](std::uint32_t v) {
    absl::flat_hash_set<std::uint32_t> ring;
    mesh_.for_each_triangle(v, [&](std::uint32_t t) {
      ring.insert(&mesh_.triangles[3 * t], &mesh_.triangles[3 * t + 3]);
    });
    return ring;
  };
  if (hub_ != longer) {
    hub_ring_ = ring_of(longer);
    hub_ = longer;
  }
#ifdef MODIFIER_COMMON_SIMPLIFY_CROSS_CHECK
  if (hub_ring_ != ring_of(longer)) std::abort();
#endif
  const bool holds = link_holds(longer == kept ? removed : kept, longer,
                                [&](std::uint32_t x) { return hub_ring_.contains(x); });
#ifdef MODIFIER_COMMON_SIMPLIFY_CROSS_CHECK
  if (holds != link_by_marks(removed, kept)) std::abort();
#endif
  return holds;
}

bool CollapseGuard::link_by_marks(std::uint32_t removed, std::uint32_t kept) {
  const std::uint32_t ring = marks_.fresh();
  mesh_.for_each_triangle(kept, [&](std::uint32_t t) {
    for (int c = 0; c < 3; ++c) marks_.mark(mesh_.triangles[3 * t + c], ring);
  });
  return link_holds(removed, kept, [&](std::uint32_t x) { return marks_.marked(x, ring); });
}

template <class InRing>
bool CollapseGuard::link_holds(std::uint32_t walked, std::uint32_t other, InRing&& in_ring) {
  // The third corners of the edge's triangles, and the vertices of the walked end's other
  // triangles that are next to the other end too.
  thirds_.clear();
  common_.clear();
  mesh_.for_each_triangle(walked, [&](std::uint32_t t) {
    const std::uint32_t* corners = &mesh_.triangles[3 * t];
    if (has_corner(corners, other)) {
      thirds_.push_back(corners[0] != other && corners[0] != walked ? corners[0]
                        : corners[1] != other && corners[1] != walked ? corners[1]
                                                                       : corners[2]);
      return;
    }
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t x = corners[c];
      if (x != walked && in_ring(x)) common_.push_back(x);
    }
  });
  if (thirds_.empty()) return false;
  // Two triangles on the edge with one third corner would leave that vertex without a face, and
  // every vertex next to both ends must be a third corner.
  const auto third = [&](std::uint32_t x) {
    return std::find(thirds_.begin(), thirds_.end(), x) != thirds_.end();
  };
  for (std::size_t i = 1; i < thirds_.size(); ++i) {
    if (std::find(thirds_.begin(), thirds_.begin() + i, thirds_[i]) != thirds_.begin() + i) {
      return false;
    }
  }
  return std::all_of(common_.begin(), common_.end(), third);
}

bool CollapseGuard::changed_normal(std::uint32_t t, Changed& changed) const {
  changed.triangle = t;
  const double* p[3];
  for (int c = 0; c < 3; ++c) {
    std::uint32_t v = mesh_.triangles[3 * t + c];
    if (v == removed_) v = kept_;
    changed.corners[c] = v;
    p[c] = v == kept_ ? position_ : mesh_.position(v);
  }
  return shape_normal(p[0], p[1], p[2], changed.normal, &changed.area);
}

bool CollapseGuard::keeps_shape(std::uint32_t removed, std::uint32_t kept,
                                const double position[3]) {
  removed_ = removed;
  kept_ = kept;
  position_ = position;
  changed_.clear();
  emptied_.clear();
  for (std::uint32_t v : {removed, kept}) {
    bool degenerate = false;
    mesh_.for_each_triangle(v, [&](std::uint32_t t) {
      if (degenerate) return;
      const std::uint32_t* c = &mesh_.triangles[3 * t];
      const bool has_removed = c[0] == removed || c[1] == removed || c[2] == removed;
      const bool has_kept = c[0] == kept || c[1] == kept || c[2] == kept;
      if (has_removed && has_kept) {  // emptied by the collapse
        Emptied e{t, {DEAD, DEAD}};
        for (int i = 0; i < 3; ++i) {
          const bool removed_side = c[i] == removed || c[(i + 1) % 3] == removed;
          const bool kept_side = c[i] == kept || c[(i + 1) % 3] == kept;
          if (removed_side != kept_side) e.outer[kept_side ? 1 : 0] = facts_[t].across[i];
        }
        if (v == removed) emptied_.push_back(e);  // in both lists
        return;
      }
      Changed changed;
      if (!changed_normal(t, changed)) {
        degenerate = true;
        return;
      }
      const float* cached = facts_[t].normal;
      const double before[3] = {cached[0], cached[1], cached[2]};
      if (dot(before, before) > 0 && dot(before, changed.normal) < cos_normal_limit_) {
        degenerate = true;
        return;
      }
      changed_.push_back(changed);
    });
    if (degenerate) return false;
  }
  // Each changed triangle has the kept vertex and two corners of its ring. Across the edge from
  // the kept vertex to a ring corner lies the other changed triangle with that corner (edges keep
  // at most two triangles); across the third edge, the triangle the table names, unless the
  // collapse changes or empties that one too.
  spokes_.clear();
  for (std::uint32_t i = 0; i < changed_.size(); ++i) {
    const Changed& t = changed_[i];
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t a = t.corners[c], b = t.corners[(c + 1) % 3];
      if (a != kept) spokes_.push_back({a, i});
      if (a == kept || b == kept) continue;
      const std::uint32_t u = facts_[t.triangle].across[c];
#ifdef MODIFIER_COMMON_SIMPLIFY_CROSS_CHECK
      // The fuzzer's build checks the table against a search of `a`'s triangles, collapse by
      // collapse.
      if (other_on_edge(t.triangle, a, b) != u) std::abort();
#endif
      if (u == DEAD) continue;
      const std::uint32_t* n = &mesh_.triangles[3 * u];
      if (has_corner(n, removed) || has_corner(n, kept)) continue;
      const float* cached = facts_[u].normal;
      const double normal[3] = {cached[0], cached[1], cached[2]};
      if (dot(normal, normal) > 0 && dot(normal, t.normal) < cos_fold_) return false;
    }
  }
  if (spokes_.size() <= 2 * SMALL_FAN) {
    // A few triangles: each pair compared, with no sort.
    for (std::size_t i = 0; i < spokes_.size(); ++i) {
      for (std::size_t j = i + 1; j < spokes_.size(); ++j) {
        if (spokes_[i].first != spokes_[j].first) continue;
        if (dot(changed_[spokes_[i].second].normal, changed_[spokes_[j].second].normal) <
            cos_fold_) {
          return false;
        }
      }
    }
    return true;
  }
  std::sort(spokes_.begin(), spokes_.end());
  for (std::size_t i = 1; i < spokes_.size(); ++i) {
    if (spokes_[i].first != spokes_[i - 1].first) continue;
    const double* a = changed_[spokes_[i - 1].second].normal;
    if (dot(a, changed_[spokes_[i].second].normal) < cos_fold_) return false;
  }
  return true;
}

}  // namespace vorel::simplify
