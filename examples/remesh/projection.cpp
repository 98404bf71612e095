/*
 * Finds nearest points on a triangle surface and on a set of segments in two stages: a CGAL tree
 * picks the nearest element by index, then plain vector arithmetic computes the point on it from
 * the stored corners. The trees are built once, in the constructor, and each query reads them
 * through the same heap-held state. That works because the CGAL elements are made in input order,
 * so an index from a tree also selects the input's corner indices. Surface queries can pass the
 * found triangle back in to shorten the next search.
 */
#include "projection.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <CGAL/AABB_segment_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

namespace remesh {
namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using CgalPoint = Kernel::Point_3;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add_scaled(const Vec3& a, const Vec3& d, double t) {
  return {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

CgalPoint cgal(const Vec3& p) { return {p[0], p[1], p[2]}; }

// A bounding-box tree over `Element`s (triangles or segments), which finds the element closest to
// a point.
template <class Element, template <class, class> class Primitive>
class ClosestElement {
 public:
  // The elements are moved into the member first, because the tree keeps iterators into that
  // vector rather than copies. With no elements no tree is built, so callers must test `empty()`
  // before they ask for the closest.
  explicit ClosestElement(std::vector<Element> elements) : elements_(std::move(elements)) {
    if (elements_.empty()) return;
    tree_.insert(elements_.cbegin(), elements_.cend());
    tree_.build();
    // Prepares CGAL's inner structure for finding a good starting point, which serves the queries
    // that bring no hint.
    tree_.accelerate_distance_queries();
  }
  bool empty() const { return elements_.empty(); }
  // Returns the index of an element closest to `query`. Requires: not empty.
  unsigned closest(const Vec3& query) const {
    const auto found = tree_.closest_point_and_primitive(cgal(query));
    // The tree identifies a primitive by its iterator into `elements_`, so the distance from the
    // beginning is the element's index.
    return static_cast<unsigned>(std::distance(elements_.cbegin(), found.second));
  }
  // The same, the search starting from `near`, a point of element `element`.
  unsigned closest(const Vec3& query, const Vec3& near, unsigned element) const {
    // The distance to `near` bounds the search from the start, letting the tree skip boxes farther
    // away. This holds only if `near` really lies on `element`.
    const auto found = tree_.closest_point_and_primitive(
        cgal(query), std::make_pair(cgal(near), elements_.cbegin() + element));
    return static_cast<unsigned>(std::distance(elements_.cbegin(), found.second));
  }

 private:
  using Iterator = typename std::vector<Element>::const_iterator;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive<Kernel, Iterator>>>;
  std::vector<Element> elements_;  // the tree's primitives point into it
  Tree tree_;
};

// CGAL's primitives take further, defaulted template parameters; the alias leaves the two that
// `ClosestElement` expects.
template <class K, class Iterator>
using TrianglePrimitive = CGAL::AABB_triangle_primitive<K, Iterator>;
template <class K, class Iterator>
using SegmentPrimitive = CGAL::AABB_segment_primitive<K, Iterator>;

}  // namespace

// Lives behind a pointer, so moving a projector leaves the vectors and the trees that point into
// them where they are.
struct SurfaceProjector::Impl {
  Impl(const std::vector<Vec3>& points, const std::vector<std::array<unsigned, 3>>& triangles,
       const std::vector<std::array<unsigned, 2>>& segments)
      : points(points),
        triangles(triangles),
        segments(segments),
        closest_triangle(make_triangles(points, triangles)),
        closest_segment(make_segments(points, segments)) {}

  static std::vector<Kernel::Triangle_3> make_triangles(
      const std::vector<Vec3>& points, const std::vector<std::array<unsigned, 3>>& triangles) {
    std::vector<Kernel::Triangle_3> made;
    made.reserve(triangles.size());
    for (const auto& t : triangles) {
      made.emplace_back(cgal(points[t[0]]), cgal(points[t[1]]), cgal(points[t[2]]));
    }
    return made;
  }
  static std::vector<Kernel::Segment_3> make_segments(
      const std::vector<Vec3>& points, const std::vector<std::array<unsigned, 2>>& segments) {
    std::vector<Kernel::Segment_3> made;
    made.reserve(segments.size());
    for (const auto& s : segments) made.emplace_back(cgal(points[s[0]]), cgal(points[s[1]]));
    return made;
  }

  // Returns the closest point of the triangle the tree finds closest to `query`, computed as
  // `closest_on_triangle` does, and sets `owner` to that triangle. The search starts from
  // triangle `owner` unless it is `NO_HINT`.
  Vec3 onto_triangles(const Vec3& query, unsigned& owner) const {
    // The query's nearest point on the hinted triangle is a valid start even when another triangle
    // turns out to be closer.
    owner = owner == NO_HINT ? closest_triangle.closest(query)
                             : closest_triangle.closest(query, on_triangle(query, owner), owner);
    return on_triangle(query, owner);
  }
  Vec3 on_triangle(const Vec3& query, unsigned t) const {
    const auto& c = triangles[t];
    return closest_on_triangle(query, points[c[0]], points[c[1]], points[c[2]]);
  }

  std::vector<Vec3> points;
  std::vector<std::array<unsigned, 3>> triangles;
  std::vector<std::array<unsigned, 2>> segments;
  ClosestElement<Kernel::Triangle_3, TrianglePrimitive> closest_triangle;
  ClosestElement<Kernel::Segment_3, SegmentPrimitive> closest_segment;
};

SurfaceProjector::SurfaceProjector(const std::vector<Vec3>& points,
                                   const std::vector<std::array<unsigned, 3>>& triangles,
                                   const std::vector<std::array<unsigned, 2>>& segments)
    : impl_(std::make_unique<Impl>(points, triangles, segments)) {}

// Defaulted here, where `Impl` is complete, since `unique_ptr` needs the full type to delete it. A
// moved-from projector holds no `Impl` and must not be queried.
SurfaceProjector::~SurfaceProjector() = default;
SurfaceProjector::SurfaceProjector(SurfaceProjector&&) noexcept = default;
SurfaceProjector& SurfaceProjector::operator=(SurfaceProjector&&) noexcept = default;

Vec3 SurfaceProjector::onto_surface(const Vec3& query, unsigned* triangle) const {
  if (impl_->triangles.empty()) return query;
  // A null pointer or an index past the end counts as no hint; `NO_HINT` itself fails the same
  // range test.
  unsigned owner = triangle != nullptr && *triangle < impl_->triangles.size() ? *triangle : NO_HINT;
  const Vec3 p = impl_->onto_triangles(query, owner);
  if (triangle != nullptr) *triangle = owner;
  return p;
}

SurfacePlace SurfaceProjector::locate(const Vec3& query) const {
  const Impl& impl = *impl_;
  if (impl.triangles.empty()) return {};
  unsigned owner = NO_HINT;
  const Vec3 p = impl.onto_triangles(query, owner);
  const auto& corners = impl.triangles[owner];
  return {corners, barycentric(p, impl.points[corners[0]], impl.points[corners[1]],
                               impl.points[corners[2]])};
}

Vec3 SurfaceProjector::onto_lines(const Vec3& query) const {
  const Impl& impl = *impl_;
  if (impl.closest_segment.empty()) return query;
  const auto& s = impl.segments[impl.closest_segment.closest(query)];
  return closest_on_segment(query, impl.points[s[0]], impl.points[s[1]]);
}

// Solves for the weights of `b` and `c` by Cramer's rule on the edges' dot products. For a =
// (0,0,0), b = (4,0,0), c = (0,2,0), p = (1,1,0), the denominator is 64, v = 16/64 and w = 32/64,
// giving {0.25, 0.25, 0.5}.
Vec3 barycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d00 = dot(ab, ab), d01 = dot(ab, ac), d11 = dot(ac, ac);
  const double d20 = dot(ap, ab), d21 = dot(ap, ac);
  const double denominator = d00 * d11 - d01 * d01;
  // Written as a negation so that a NaN denominator also ends here.
  if (!(denominator > 0.0)) return {1.0, 0.0, 0.0};
  const double v = std::clamp((d11 * d20 - d01 * d21) / denominator, 0.0, 1.0);
  // Capping `w` at 1 - v keeps the weight of `a` from falling below zero through rounding.
  const double w = std::clamp((d00 * d21 - d01 * d20) / denominator, 0.0, 1.0 - v);
  return {1.0 - v - w, v, w};
}

Vec3 closest_on_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 d = sub(b, a);
  const double length2 = dot(d, d);
  if (length2 <= 0.0) return a;
  // Clamping keeps the point between the ends: a parameter of 1.5 becomes 1 and gives `b`.
  return add_scaled(a, d, std::clamp(dot(sub(p, a), d) / length2, 0.0, 1.0));
}

// Tries the regions of the triangle's plane in turn: each corner's, each edge's, then the inside.
Vec3 closest_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Vec3 bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return b;
  // `vc`, `vb` and `va` are the unscaled weights of `c`, `b` and `a`; one that is not positive
  // puts p on or beyond the opposite edge's line.
  const double vc = d1 * d4 - d3 * d2;
  // d1 - d3 equals the squared length of ab, so the quotient is p's parameter along that edge.
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return add_scaled(a, ab, d1 / (d1 - d3));
  const Vec3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return add_scaled(a, ac, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  // The two differences measure p along bc from `b` and from `c`. For a = (0,0,0), b = (4,0,0), c
  // = (0,4,0), p = (3,3,0), va is -128 and both are 16, so the result is the midpoint (2,2,0).
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    return add_scaled(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  const double denominator = va + vb + vc;
  if (denominator == 0.0) return a;  // a triangle without area, met only where no region held
  // Dividing by the sum scales the weights to total one, which drops p's offset from the plane.
  const double v = vb / denominator, w = vc / denominator;
  return add_scaled(add_scaled(a, ab, v), ac, w);
}

}  // namespace remesh
