#include "polygon_triangulation.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <queue>

#include "absl/container/flat_hash_map.h"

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

// Clips ears off a polygon in the plane, kept as a ring of linked corners, the ear whose new
// diagonal is shortest first, and among ears alike the one found first. Only a corner that does
// not turn strictly left (a reflex one) can lie in an ear, so those are kept in a list of their own
// that every ear test walks: a convex polygon costs O(n log n).
//
// Why the shortest diagonal: each ear of a regular polygon cuts 2 sides off, the ears next to a
// clip 3, so a round of clips goes once round the polygon, skipping a corner after each, and the
// next round cuts 4: the rounds halve the polygon and a corner gains at most two diagonals in each.
// In a long band it eats the band from its ends, in a strip, rather than joining far corners of
// one side across many of the other. Clipping the first ear found instead gives a regular polygon
// the fan again.
class EarClipper {
 public:
  explicit EarClipper(const std::vector<Planar>& planar)
      : planar_(planar), previous_(planar_.size()), next_(planar_.size()),
        reflex_(planar_.size(), false), version_(planar_.size(), 0) {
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
    // From the second corner, so that an ear as good as the first one's goes first: a convex
    // quadrilateral is cut as the fan cut it.
    std::size_t at = 1 % planar_.size();
    for (std::size_t left = planar_.size(); left > 3; --left) {
      const std::size_t ear = next_ear(at, left);
      const std::size_t a = previous_[ear], c = next_[ear];
      triangles.push_back({a, ear, c});
      next_[a] = c;
      previous_[c] = a;
      reflex_[ear] = false;
      ++version_[ear];
      update(a);
      update(c);
      consider(a);
      consider(c);
      at = c;
    }
    // The last three from their first corner in the polygon, as the fan would list them.
    const std::size_t first = std::min({previous_[at], at, next_[at]});
    triangles.push_back({first, next_[first], next_[next_[first]]});
    return triangles;
  }

 private:
  // An ear waiting to be clipped, valid while its corner's version is the one it was made with.
  struct Candidate {
    std::int64_t length;  // its diagonal's squared length, as a rank
    std::uint64_t order;  // when it was found
    std::size_t corner;
    std::uint32_t version;
    bool operator<(const Candidate& other) const {  // the heap's top is the greatest
      return length != other.length ? length > other.length : order > other.order;
    }
  };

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

  // Returns the rank of the diagonal that clipping corner i makes: its squared length, on a
  // logarithmic scale fine enough that only lengths equal but for rounding tie, so that those
  // go in the order found. The ears of a quadrilateral all tie.
  std::int64_t rank(std::size_t i) const {
    if (planar_.size() == 4) return 0;
    const Planar &a = planar_[previous_[i]], &c = planar_[next_[i]];
    const double squared = (c[0] - a[0]) * (c[0] - a[0]) + (c[1] - a[1]) * (c[1] - a[1]);
    if (!(squared > 0.0)) return INT64_MIN;
    return static_cast<std::int64_t>(std::floor(std::log(squared) * 1e9));
  }

  // Puts corner i in the heap when it is an ear now, and makes any earlier entry of it stale.
  void consider(std::size_t i) {
    ++version_[i];
    if (is_ear(i)) ears_.push({rank(i), found_++, i, version_[i]});
  }

  // Returns the ear to clip next. When no ear waits (a clip can turn a reflex corner convex,
  // which frees the ears it was in), every corner is looked at again from `at`; when none is an
  // ear, the corner that turns left the most.
  std::size_t next_ear(std::size_t at, std::size_t left) {
    drop_stale_reflexes(left);
    for (bool looked = false;; looked = true) {
      while (!ears_.empty()) {
        const Candidate top = ears_.top();
        ears_.pop();
        if (top.version != version_[top.corner]) continue;
        if (is_ear(top.corner)) return top.corner;
        ++version_[top.corner];
      }
      if (looked) break;
      for (std::size_t k = 0, i = at; k < left; ++k, i = next_[i]) consider(i);
    }
    std::size_t best = at;
    double best_turn = -INFINITY;
    for (std::size_t k = 0, i = at; k < left; ++k, i = next_[i]) {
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

  const std::vector<Planar>& planar_;
  std::vector<std::size_t> previous_, next_;
  std::vector<bool> reflex_;           // whether a corner left in the ring is reflex
  std::vector<std::size_t> reflexes_;  // every reflex corner, and some that no longer are
  std::vector<std::uint32_t> version_;
  std::priority_queue<Candidate> ears_;
  std::uint64_t found_ = 0;
};

// The angle at b in the triangle (a, b, c).
double angle(const Planar& a, const Planar& b, const Planar& c) {
  const double ux = a[0] - b[0], uy = a[1] - b[1], vx = c[0] - b[0], vy = c[1] - b[1];
  return std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
}

// How far past a half turn the two angles facing a diagonal must add up before it is flipped. A
// regular polygon's diagonals all face exactly a half turn, and float coordinates put noise of
// about 1e-5 radians on a 2,000-gon's; flipping on that noise would undo the halving.
constexpr double FLIP_MARGIN = 1e-3;
constexpr double HALF_TURN = 3.14159265358979323846;

// Flips diagonals of `triangles` (by corner position, counter-clockwise in `planar`) while one
// faces angles adding up to more than a half turn and both triangles it would make turn
// counter-clockwise: towards the polygon's constrained Delaunay triangulation, which joins each
// corner to its near neighbours, so a long thin band ends as a strip. The polygon's sides are
// never flipped. Stops after a number of flips linear in the corners.
void flip_towards_delaunay(const std::vector<Planar>& planar,
                           std::vector<std::array<std::size_t, 3>>& triangles) {
  const std::uint64_t n = planar.size();
  const auto key = [n](std::size_t a, std::size_t b) { return a * n + b; };
  const auto diagonal = [n](std::size_t a, std::size_t b) {
    const std::size_t apart = std::max(a, b) - std::min(a, b);
    return apart != 1 && apart != n - 1;
  };
  absl::flat_hash_map<std::uint64_t, std::size_t> owner;  // directed side -> its triangle
  owner.reserve(triangles.size() * 3);
  std::vector<std::array<std::size_t, 2>> pending;
  for (std::size_t f = 0; f < triangles.size(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const std::size_t a = triangles[f][k], b = triangles[f][(k + 1) % 3];
      owner[key(a, b)] = f;
      if (a < b && diagonal(a, b)) pending.push_back({a, b});
    }
  }
  const auto third = [&](std::size_t f, std::size_t a, std::size_t b) {
    for (std::size_t c : triangles[f]) {
      if (c != a && c != b) return c;
    }
    return a;
  };
  for (std::size_t budget = 32 * n + 64; !pending.empty() && budget > 0; --budget) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    const auto fit = owner.find(key(a, b)), git = owner.find(key(b, a));
    if (fit == owner.end() || git == owner.end()) continue;
    const std::size_t f = fit->second, g = git->second;
    const std::size_t c = third(f, a, b), d = third(g, b, a);  // f = (a, b, c), g = (b, a, d)
    const Planar &pa = planar[a], &pb = planar[b], &pc = planar[c], &pd = planar[d];
    if (!(turn(pa, pb, pc) > 0.0 && turn(pb, pa, pd) > 0.0)) continue;
    if (angle(pa, pc, pb) + angle(pb, pd, pa) <= HALF_TURN + FLIP_MARGIN) continue;
    if (!(turn(pa, pd, pc) > 0.0 && turn(pd, pb, pc) > 0.0)) continue;
    triangles[f] = {a, d, c};
    triangles[g] = {d, b, c};
    owner.erase(key(a, b));
    owner.erase(key(b, a));
    owner[key(a, d)] = f;
    owner[key(d, c)] = f;
    owner[key(b, c)] = g;
    owner[key(c, d)] = g;
    for (const auto& [x, y] : {std::array<std::size_t, 2>{a, d}, {d, b}, {b, c}, {c, a}}) {
      if (diagonal(x, y)) pending.push_back({std::min(x, y), std::max(x, y)});
    }
  }
}

}  // namespace

std::vector<Triangle> triangulate_polygon(const std::vector<Point>& points,
                                          const std::vector<std::uint32_t>& corners) {
  assert(corners.size() >= 3);
  std::vector<Triangle> triangles;
  const std::vector<Planar> planar = project(points, corners);
  std::vector<std::array<std::size_t, 3>> split = EarClipper(planar).clip();
  // A quadrilateral keeps the fan's diagonal where it lies inside: quad meshes are cut as before.
  if (corners.size() > 4) flip_towards_delaunay(planar, split);
  for (const auto& [a, b, c] : split) {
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
