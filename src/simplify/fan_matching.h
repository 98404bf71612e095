// Pairs the half-edges around one vertex: for each of the vertex's triangles, the one across its
// edge from the vertex to the corner after it. The mesh preparation matches every vertex's list
// this way to find the triangle across each edge and the vertex's fans; the matchers see only the
// two corners of each entry, not the mesh.
//
// Two matchers give the same answers, refusals included: a scan of the whole list for each entry,
// the fastest on the short lists of nearly every vertex, and a walk of the list sorted twice, which
// keeps a vertex in a great many triangles from costing the square of their number. `match_fan`
// chooses by the list's length.
#pragma once

#include <cstdint>
#include <vector>

namespace vorel::simplify {

// One vertex's half-edges: for each of its `size` triangles, the corners after and before it.
struct Fan {
  const std::uint32_t* after;
  const std::uint32_t* before;
  std::uint32_t size;
};

// Marks an entry with no partner: no other triangle of the vertex is on that edge.
inline constexpr std::uint32_t NO_PARTNER = 0xFFFFFFFFu;

// Room the sorting matcher reuses from one list to the next.
struct FanRoom {
  std::vector<std::uint64_t> by_after, by_before;
};

// Sets `partner[i]` to the entry j of `fan` whose `before` is entry i's `after`, or NO_PARTNER, by
// scanning the list for each entry. Returns false, leaving `partner` incomplete, when two entries
// have the same `after` (a second triangle on an edge in one direction) or two have the `before`
// that one entry looks for (a second one in the other direction).
// Requires: `partner` has `fan.size` places.
bool match_by_scan(const Fan& fan, std::uint32_t* partner);

// Does what `match_by_scan` does, with the same answers, in time n log n: walks the entries sorted
// by `after` beside the entries sorted by `before`, in `room`.
// Requires: `partner` has `fan.size` places.
bool match_by_sorting(const Fan& fan, std::uint32_t* partner, FanRoom& room);

// Matches `fan` as both matchers do, by the one that is faster at its length.
// Requires: `partner` has `fan.size` places.
bool match_fan(const Fan& fan, std::uint32_t* partner, FanRoom& room);

}  // namespace vorel::simplify
