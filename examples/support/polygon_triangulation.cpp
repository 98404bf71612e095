#include "polygon_triangulation.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace example_support {
namespace {

using Vector = std::array<double, 3>;
using Planar = std::array<double, 2>;

Vector minus(const Point& p, const Vector& c) { return {p[0] - c[0], p[1] - c[1], p[2] - c[2]}; }

Vector cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector unit(const Vector& v) {
  const double length = std::sqrt(dot(v, v));
  return {v[0] / length, v[1] / length, v[2] / length};
}

// Returns the corners in the plane of the polygon's Newell normal, in a frame in which the polygon
// turns counter-clockwise. Newell's normal is the area vector of a planar polygon and, for a warped
// one, the normal of the plane onto which it projects with the most area; it is zero only when the
// polygon has no area from any side, and then any plane does.
std::vector<Planar> project(const std::vector<Point>& points,
                            const std::vector<std::uint32_t>& corners) {
  const std::size_t n = corners.size();
  Vector centre{0.0, 0.0, 0.0};
  for (std::uint32_t c : corners) {
    for (int k = 0; k < 3; ++k) centre[k] += points[c][k];
  }
  for (double& x : centre) x /= static_cast<double>(n);
  Vector normal{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < n; ++i) {
    const Vector turn = cross(minus(points[corners[i]], centre),
                              minus(points[corners[(i + 1) % n]], centre));
    for (int k = 0; k < 3; ++k) normal[k] += turn[k];
  }
  // Scaled to a largest component of 1, so that its length neither overflows nor underflows.
  const double largest = std::max({std::abs(normal[0]), std::abs(normal[1]), std::abs(normal[2])});
  Vector u{1.0, 0.0, 0.0}, v{0.0, 1.0, 0.0};
  if (largest > 0.0) {
    for (double& x : normal) x /= largest;
    // u across the axis least along the normal, v = normal x u: (u, v, normal) turn rightwards.
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
      if (std::abs(normal[k]) < std::abs(normal[axis])) axis = k;
    }
    Vector e{0.0, 0.0, 0.0};
    e[axis] = 1.0;
    u = unit(cross(e, normal));
    v = unit(cross(normal, u));
  }
  std::vector<Planar> planar(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vector p = minus(points[corners[i]], centre);
    planar[i] = {dot(p, u), dot(p, v)};
  }
  return planar;
}

// Twice the signed area of (a, b, c): positive when it turns counter-clockwise.
double turn(const Planar& a, const Planar& b, const Planar& c) {
  return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

// Whether `p` lies in the counter-clockwise triangle (a, b, c) or on its sides.
bool inside(const Planar& p, const Planar& a, const Planar& b, const Planar& c) {
  return turn(a, b, p) >= 0.0 && turn(b, c, p) >= 0.0 && turn(c, a, p) >= 0.0;
}

// Clips ears off a polygon in the plane, kept as a ring of linked corners. Only a corner that does
// not turn strictly left (a reflex one) can lie in an ear, so those are kept in a list of their own
// that every ear test walks: a convex polygon costs O(n).
class EarClipper {
 public:
  explicit EarClipper(std::vector<Planar> planar)
      : planar_(std::move(planar)), previous_(planar_.size()), next_(planar_.size()),
        reflex_(planar_.size(), false) {
    const std::size_t n = planar_.size();
    for (std::size_t i = 0; i < n; ++i) {
      previous_[i] = (i + n - 1) % n;
      next_[i] = (i + 1) % n;
    }
    for (std::size_t i = 0; i < n; ++i) update(i);
  }

  // Returns the polygon's triangles by corner position, as `triangulate_polygon` promises.
  std::vector<std::array<std::size_t, 3>> clip() {
    std::vector<std::array<std::size_t, 3>> triangles;
    triangles.reserve(planar_.size() - 2);
    // From the second corner, so that a convex quadrilateral is cut as the fan cut it.
    std::size_t at = 1 % planar_.size();
    for (std::size_t left = planar_.size(); left > 3; --left) {
      const std::size_t ear = find_ear(at, left);
      const std::size_t a = previous_[ear], c = next_[ear];
      triangles.push_back({a, ear, c});
      next_[a] = c;
      previous_[c] = a;
      reflex_[ear] = false;
      update(a);
      update(c);
      // Pass over c, which has just gained a diagonal: going on from it would grow a fan there.
      at = next_[c];
    }
    // The last three from their first corner in the polygon, as the fan would list them.
    const std::size_t first = std::min({previous_[at], at, next_[at]});
    triangles.push_back({first, next_[first], next_[next_[first]]});
    return triangles;
  }

 private:
  double turn_at(std::size_t i) const {
    return turn(planar_[previous_[i]], planar_[i], planar_[next_[i]]);
  }

  // Notes whether corner i is reflex now that its neighbours may have changed.
  void update(std::size_t i) {
    const bool reflex = !(turn_at(i) > 0.0);
    if (reflex && !reflex_[i]) reflexes_.push_back(i);
    reflex_[i] = reflex;
  }

  bool is_ear(std::size_t i) const {
    if (reflex_[i]) return false;
    const Planar &a = planar_[previous_[i]], &b = planar_[i], &c = planar_[next_[i]];
    for (std::size_t r : reflexes_) {
      if (!reflex_[r] || r == previous_[i] || r == next_[i]) continue;
      const Planar& p = planar_[r];
      if (p == a || p == b || p == c) continue;  // a corner repeated in place
      if (inside(p, a, b, c)) return false;
    }
    return true;
  }

  // Returns the first ear from `at` on, or, when none of the `left` corners is one, the corner that
  // turns left the most.
  std::size_t find_ear(std::size_t at, std::size_t left) {
    drop_stale_reflexes(left);
    std::size_t best = at;
    double best_turn = -INFINITY;
    for (std::size_t k = 0, i = at; k < left; ++k, i = next_[i]) {
      if (is_ear(i)) return i;
      const double t = turn_at(i);
      if (t > best_turn) best = i, best_turn = t;
    }
    return best;
  }

  // Keeps the reflex list no longer than twice the polygon left.
  void drop_stale_reflexes(std::size_t left) {
    if (reflexes_.size() <= 2 * left) return;
    reflexes_.erase(std::remove_if(reflexes_.begin(), reflexes_.end(),
                                   [this](std::size_t r) { return !reflex_[r]; }),
                    reflexes_.end());
  }

  std::vector<Planar> planar_;
  std::vector<std::size_t> previous_, next_;
  std::vector<bool> reflex_;           // whether a corner left in the ring is reflex
  std::vector<std::size_t> reflexes_;  // every reflex corner, and some that no longer are
};

}  // namespace

std::vector<Triangle> triangulate_polygon(const std::vector<Point>& points,
                                          const std::vector<std::uint32_t>& corners) {
  assert(corners.size() >= 3);
  std::vector<Triangle> triangles;
  for (const auto& [a, b, c] : EarClipper(project(points, corners)).clip()) {
    triangles.push_back({corners[a], corners[b], corners[c]});
  }
  return triangles;
}

std::vector<std::uint32_t> corners_of(const FaceSet& faces, const PolygonFan& fan) {
  assert(fan.corners >= 3 && fan.first + fan.corners - 2 <= faces.triangles.size());
  const Triangle& first = faces.triangles[fan.first];
  std::vector<std::uint32_t> corners(first.begin(), first.end());
  for (std::size_t k = 1; k + 2 < fan.corners; ++k) {
    corners.push_back(faces.triangles[fan.first + k][2]);
  }
  return corners;
}

std::vector<Triangle> split_polygons(const FaceSet& faces) {
  std::vector<Triangle> triangles = faces.triangles;
  for (const PolygonFan& fan : faces.fans) {
    const std::vector<Triangle> split = triangulate_polygon(faces.points, corners_of(faces, fan));
    std::copy(split.begin(), split.end(), triangles.begin() + static_cast<std::ptrdiff_t>(fan.first));
  }
  return triangles;
}

}  // namespace example_support
