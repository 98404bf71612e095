#include "surface_distance.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace example_support {
namespace {

Position sub(const Position& a, const Position& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Position& a, const Position& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Position cross(const Position& a, const Position& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Position position(const Point& p) { return {p[0], p[1], p[2]}; }

double squared_distance_to_segment(const Position& p, const Position& a, const Position& b) {
  const Position ab = sub(b, a), ap = sub(p, a);
  const double length2 = dot(ab, ab);
  const double t = length2 > 0.0 ? std::clamp(dot(ap, ab) / length2, 0.0, 1.0) : 0.0;
  const Position off{ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
  return dot(off, off);
}

struct Box {
  Position low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::infinity()};
  Position high{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity()};

  void add(const Position& p) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  double squared_distance(const Position& p) const {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double gap = std::max({low[k] - p[k], 0.0, p[k] - high[k]});
      sum += gap * gap;
    }
    return sum;
  }
};

// A bounding-volume hierarchy over the triangles of a surface, answering the exact distance from a
// point. Nodes are stored depth first: an inner node's first child follows it, `second` names the
// other; a leaf holds `count` triangles of `order` from `first` on.
class TriangleTree {
 public:
  explicit TriangleTree(const SurfaceView& surface) {
    corners_.reserve(surface.triangles.size());
    for (const Triangle& t : surface.triangles) {
      assert(t[0] < surface.points.size() && t[1] < surface.points.size() &&
             t[2] < surface.points.size());
      corners_.push_back({position(surface.points[t[0]]), position(surface.points[t[1]]),
                          position(surface.points[t[2]])});
    }
    order_.resize(corners_.size());
    for (std::uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    nodes_.reserve(2 * corners_.size() / LEAF_SIZE + 1);
    build(0, static_cast<std::uint32_t>(order_.size()));
  }

  // Returns the squared distance from `p` to the surface. `hint` names a triangle to measure first
  // (the answer of the previous query, whose point was usually near), and is set to the closest.
  double squared_distance(const Position& p, std::uint32_t& hint) const {
    double best = std::numeric_limits<double>::infinity();
    if (hint < corners_.size()) best = to_triangle(p, hint);
    std::pair<std::uint32_t, double> stack[2 * MAX_DEPTH];
    std::size_t size = 0;
    stack[size++] = {0, nodes_[0].box.squared_distance(p)};
    while (size > 0) {
      const auto [index, bound] = stack[--size];
      if (bound >= best) continue;
      const Node& node = nodes_[index];
      if (node.count > 0) {
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
          const double d = to_triangle(p, order_[i]);
          if (d < best) {
            best = d;
            hint = order_[i];
          }
        }
        continue;
      }
      std::pair<std::uint32_t, double> near{index + 1, nodes_[index + 1].box.squared_distance(p)};
      std::pair<std::uint32_t, double> far{node.first, nodes_[node.first].box.squared_distance(p)};
      if (far.second < near.second) std::swap(near, far);
      assert(size + 2 <= 2 * MAX_DEPTH);
      if (far.second < best) stack[size++] = far;
      if (near.second < best) stack[size++] = near;
    }
    return best;
  }

 private:
  static constexpr std::uint32_t LEAF_SIZE = 4;
  // Median splits halve the triangles at every level, so 2^64 of them would not reach this depth.
  static constexpr std::size_t MAX_DEPTH = 64;

  struct Node {
    Box box;
    std::uint32_t first = 0;  // a leaf's first triangle in `order_`, or an inner node's second child
    std::uint32_t count = 0;  // 0 for an inner node
  };

  double to_triangle(const Position& p, std::uint32_t t) const {
    const auto& c = corners_[t];
    return squared_distance_to_triangle(p, c[0], c[1], c[2]);
  }

  Position centroid(std::uint32_t t) const {
    const auto& c = corners_[t];
    return {(c[0][0] + c[1][0] + c[2][0]) / 3, (c[0][1] + c[1][1] + c[2][1]) / 3,
            (c[0][2] + c[1][2] + c[2][2]) / 3};
  }

  // Adds the node over order_[begin, end) and its subtree; returns its index.
  std::uint32_t build(std::uint32_t begin, std::uint32_t end) {
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    Box box, centres;
    for (std::uint32_t i = begin; i < end; ++i) {
      for (const Position& corner : corners_[order_[i]]) box.add(corner);
      centres.add(centroid(order_[i]));
    }
    nodes_[index].box = box;
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
      if (centres.high[k] - centres.low[k] > centres.high[axis] - centres.low[axis]) axis = k;
    }
    if (end - begin <= LEAF_SIZE || !(centres.high[axis] > centres.low[axis])) {
      nodes_[index].first = begin;
      nodes_[index].count = end - begin;
      return index;
    }
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) {
                       return centroid(a)[axis] < centroid(b)[axis];
                     });
    build(begin, middle);
    const std::uint32_t second = build(middle, end);
    nodes_[index].first = second;
    return index;
  }

  std::vector<std::array<Position, 3>> corners_;
  std::vector<std::uint32_t> order_;
  std::vector<Node> nodes_;
};

double area(const SurfaceView& surface, const Triangle& t) {
  const Position a = position(surface.points[t[0]]);
  const Position n = cross(sub(position(surface.points[t[1]]), a),
                           sub(position(surface.points[t[2]]), a));
  return 0.5 * std::sqrt(dot(n, n));
}

Position blend(const SurfaceView& surface, const Triangle& t, double wb, double wc) {
  const Position a = position(surface.points[t[0]]), b = position(surface.points[t[1]]),
                 c = position(surface.points[t[2]]);
  const double wa = 1.0 - wb - wc;
  return {wa * a[0] + wb * b[0] + wc * c[0], wa * a[1] + wb * b[1] + wc * c[1],
          wa * a[2] + wb * b[2] + wc * c[2]};
}

// Samples as `sample_surface` draws them, and the triangle of each.
struct Samples {
  std::vector<Position> points;
  std::vector<std::uint32_t> triangles;
};

// Each triangle's share is the whole-number step of a running sum of areas, so the counts add up
// to `options.samples` and no triangle's deviates from its area's by one or more.
Samples draw_samples(const SurfaceView& surface, const SamplingOptions& options) {
  double total = 0.0;
  for (const Triangle& t : surface.triangles) total += area(surface, t);
  Samples samples;
  if (!(total > 0.0)) return samples;
  samples.points.reserve(options.samples);
  samples.triangles.reserve(options.samples);
  // The engine's sequence is fixed by the standard; the distributions' are not.
  std::mt19937 engine(options.seed);
  const auto uniform = [&] { return engine() * 0x1p-32; };
  double before = 0.0;
  std::size_t placed = 0;
  for (std::uint32_t i = 0; i < surface.triangles.size(); ++i) {
    before += area(surface, surface.triangles[i]);
    const std::size_t due = i + 1 == surface.triangles.size()
                                ? options.samples
                                : std::min(options.samples, static_cast<std::size_t>(
                                                                options.samples * (before / total)));
    for (; placed < due; ++placed) {
      const double s = std::sqrt(uniform()), r = uniform();
      samples.points.push_back(blend(surface, surface.triangles[i], s * (1.0 - r), s * r));
      samples.triangles.push_back(i);
    }
  }
  return samples;
}

// The triangles measured again on a fine grid, and the grid's divisions of a side: where the
// samples found the largest distances, the largest of all lies near, and a grid of 561 points a
// triangle pins it down where a few random ones would only come close.
constexpr std::size_t REFINED_TRIANGLES = 256;
constexpr int REFINING_DIVISIONS = 32;

// Returns the largest distance to `to` from a grid of points on each of the triangles of `from`
// that hold the largest of `distances`, the distances of `samples`.
double refined_largest(const SurfaceView& from, const SurfaceView& to, const Samples& samples,
                       const std::vector<double>& distances) {
  std::vector<double> largest(from.triangles.size(), -1.0);
  for (std::size_t i = 0; i < distances.size(); ++i) {
    largest[samples.triangles[i]] = std::max(largest[samples.triangles[i]], distances[i]);
  }
  std::vector<std::uint32_t> order(from.triangles.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t refined = std::min(REFINED_TRIANGLES, order.size());
  std::partial_sort(order.begin(), order.begin() + refined, order.end(),
                    [&](std::uint32_t a, std::uint32_t b) { return largest[a] > largest[b]; });
  std::vector<Position> grid;
  for (std::size_t k = 0; k < refined; ++k) {
    for (int i = 0; i <= REFINING_DIVISIONS; ++i) {
      for (int j = 0; i + j <= REFINING_DIVISIONS; ++j) {
        grid.push_back(blend(from, from.triangles[order[k]], double(i) / REFINING_DIVISIONS,
                             double(j) / REFINING_DIVISIONS));
      }
    }
  }
  double result = 0.0;
  for (double d : distances_to_surface(to, grid)) result = std::max(result, d);
  return result;
}

// The largest distance and the root mean square of the distances from `from` to `to`.
struct OneWay {
  double largest = 0.0;
  double rms = 0.0;
};

OneWay one_way(const SurfaceView& from, const SurfaceView& to, const SamplingOptions& options) {
  const Samples samples = draw_samples(from, options);
  std::vector<bool> corner(from.points.size(), false);
  std::vector<Position> corners;
  for (const Triangle& t : from.triangles) {
    for (std::uint32_t v : t) {
      if (!corner[v]) corners.push_back(position(from.points[v]));
      corner[v] = true;
    }
  }
  const std::vector<double> at_samples = distances_to_surface(to, samples.points);
  const std::vector<double> at_corners = distances_to_surface(to, corners);
  // A surface without area has no samples: its corners stand in for them.
  const std::vector<double>& spread = samples.points.empty() ? at_corners : at_samples;
  OneWay result;
  double sum = 0.0;
  for (double d : spread) sum += d * d;
  result.rms = std::sqrt(sum / spread.size());
  result.largest = refined_largest(from, to, samples, at_samples);
  for (double d : at_corners) result.largest = std::max(result.largest, d);
  return result;
}

}  // namespace

// Finds the region of the triangle's plane that holds the closest point (a corner's, a side's or
// the inside) from the signs of dot products, as in Ericson's "Real-Time Collision Detection".
double squared_distance_to_triangle(const Position& p, const Position& a, const Position& b,
                                    const Position& c) {
  const Position ab = sub(b, a), ac = sub(c, a), n = cross(ab, ac);
  if (!(dot(n, n) > 0.0)) {
    // No area: the triangle is its sides, and the closest of them decides.
    return std::min({squared_distance_to_segment(p, a, b), squared_distance_to_segment(p, b, c),
                     squared_distance_to_segment(p, c, a)});
  }
  const Position ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return dot(ap, ap);
  const Position bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return dot(bp, bp);
  const Position cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return dot(cp, cp);
  const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return squared_distance_to_segment(p, a, b);
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return squared_distance_to_segment(p, a, c);
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) return squared_distance_to_segment(p, b, c);
  // Inside: the distance to the plane.
  const double height = dot(ap, n);
  return height * height / dot(n, n);
}

std::vector<double> distances_to_surface(const SurfaceView& surface,
                                         const std::vector<Position>& queries) {
  assert(!surface.triangles.empty());
  const TriangleTree tree(surface);
  std::vector<double> distances;
  distances.reserve(queries.size());
  std::uint32_t hint = 0;
  for (const Position& q : queries) distances.push_back(std::sqrt(tree.squared_distance(q, hint)));
  return distances;
}

std::vector<Position> sample_surface(const SurfaceView& surface, const SamplingOptions& options) {
  return draw_samples(surface, options).points;
}

SurfaceDistance surface_distance(const SurfaceView& input, const SurfaceView& output,
                                 const SamplingOptions& options) {
  assert(!input.triangles.empty() && !output.triangles.empty());
  Box box;
  for (const Triangle& t : input.triangles) {
    for (std::uint32_t v : t) box.add(position(input.points[v]));
  }
  SurfaceDistance result;
  const Position extent = sub(box.high, box.low);
  result.diagonal = std::sqrt(dot(extent, extent));
  if (!(result.diagonal > 0.0)) return result;
  const OneWay there = one_way(input, output, options);
  const OneWay back = one_way(output, input, options);
  result.hausdorff = std::max(there.largest, back.largest) / result.diagonal;
  result.rms = std::max(there.rms, back.rms) / result.diagonal;
  return result;
}

}  // namespace example_support
