#include "mesh_building.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <utility>

#include "absl/container/flat_hash_set.h"
#include "polygon_triangulation.h"

namespace example_support {
namespace {

constexpr std::uint32_t NONE = UINT32_MAX;

// One side of a triangle: which edge (its ends, smaller first, in one number), whose side it is,
// and whether it runs from the smaller end to the larger.
struct Side {
  std::uint64_t edge;
  std::uint32_t face;
  std::uint8_t corner;  // the side runs from this corner to the next
  bool upward;
};

// Returns, for side k of triangle f at 3 * f + k, the triangle across it times two, plus one when
// that triangle runs along the edge the same way (one of the two must turn), or NONE when the edge
// does not have exactly two triangles.
std::vector<std::uint32_t> across_sides(const std::vector<Triangle>& triangles) {
  std::vector<Side> sides;
  sides.reserve(triangles.size() * 3);
  for (std::uint32_t f = 0; f < triangles.size(); ++f) {
    for (std::uint8_t k = 0; k < 3; ++k) {
      const std::uint32_t a = triangles[f][k], b = triangles[f][(k + 1) % 3];
      const std::uint64_t edge = (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
      sides.push_back({edge, f, k, a < b});
    }
  }
  std::sort(sides.begin(), sides.end(),
            [](const Side& x, const Side& y) { return x.edge < y.edge; });
  std::vector<std::uint32_t> across(sides.size(), NONE);
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t end = i + 1;
    while (end < sides.size() && sides[end].edge == sides[i].edge) ++end;
    if (end - i == 2) {
      const Side &x = sides[i], &y = sides[i + 1];
      const std::uint32_t same = x.upward == y.upward ? 1 : 0;
      across[3 * std::size_t{x.face} + x.corner] = 2 * y.face + same;
      across[3 * std::size_t{y.face} + y.corner] = 2 * x.face + same;
    }
    i = end;
  }
  return across;
}

// Returns whether turning the triangles of `piece` marked in `turned` leaves fewer of its edges
// with two triangles running the same way than there are now. On a piece that can be oriented it
// leaves none; on one that cannot, the walk may only have moved the disagreement elsewhere.
bool improves(const std::vector<std::uint32_t>& piece, const std::vector<std::int8_t>& turned,
              const std::vector<std::uint32_t>& across) {
  std::size_t now = 0, then = 0;
  for (std::uint32_t f : piece) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t link = across[3 * std::size_t{f} + k];
      if (link == NONE || link / 2 < f) continue;  // each edge once
      now += link & 1;
      then += (link & 1) ^ static_cast<std::uint32_t>(turned[f] ^ turned[link / 2]);
    }
  }
  return then < now;
}

}  // namespace

std::size_t orient_pieces(std::vector<Triangle>& triangles) {
  assert(triangles.size() < NONE / 2);
  const std::vector<std::uint32_t> across = across_sides(triangles);
  // Per triangle: -1 before the walk reaches it, then 1 when it is to turn.
  std::vector<std::int8_t> turned(triangles.size(), -1);
  std::vector<std::uint32_t> piece;
  std::size_t count = 0;
  for (std::uint32_t start = 0; start < triangles.size(); ++start) {
    if (turned[start] >= 0) continue;
    turned[start] = 0;
    piece.assign(1, start);
    std::size_t turns = 0;
    for (std::size_t next = 0; next < piece.size(); ++next) {
      const std::uint32_t f = piece[next];
      turns += static_cast<std::size_t>(turned[f]);
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t link = across[3 * std::size_t{f} + k];
        if (link == NONE || turned[link / 2] >= 0) continue;
        turned[link / 2] = static_cast<std::int8_t>(turned[f] ^ (link & 1));
        piece.push_back(link / 2);
      }
    }
    if (turns == 0 || !improves(piece, turned, across)) continue;
    const bool back = 2 * turns > piece.size();
    for (std::uint32_t f : piece) {
      if ((turned[f] == 1) != back) std::swap(triangles[f][1], triangles[f][2]);
    }
    count += back ? piece.size() - turns : turns;
  }
  return count;
}

PreparedTriangles prepare_triangles(const FaceSet& faces) {
  PreparedTriangles prepared;
  std::vector<Triangle> split = split_polygons(faces);
  prepared.triangles.reserve(split.size());
  absl::flat_hash_set<Triangle> seen;
  seen.reserve(split.size());
  for (const Triangle& t : split) {
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      ++prepared.degenerate;
      continue;
    }
    Triangle key = t;
    std::sort(key.begin(), key.end());
    if (!seen.insert(key).second) {
      ++prepared.duplicate;
      continue;
    }
    prepared.triangles.push_back(t);
  }
  prepared.reoriented = orient_pieces(prepared.triangles);
  return prepared;
}

}  // namespace example_support
