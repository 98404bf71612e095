// The two matchers of the half-edges around a vertex, side by side: the scan, which is the rule,
// and the walk of the sorted list that stands in for it on long lists.
#include "simplify/fan_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vorel::simplify {
namespace {

// A vertex's triangles as the corners after and before it in each.
struct Corners {
  std::vector<std::uint32_t> after, before;
  Fan fan() const { return {after.data(), before.data(), static_cast<std::uint32_t>(after.size())}; }
};

// Returns the triangles of `pieces` fans around a vertex with `size` triangles in all, over a ring
// of neighbours numbered from `first` on: each piece runs from one ring vertex to the next, and
// ends at a border unless it is the only piece and closes. The entries come in random order.
Corners fans(std::uint32_t size, std::uint32_t pieces, std::uint32_t first, std::mt19937& random) {
  Corners c;
  std::uint32_t ring = first;
  for (std::uint32_t p = 0; p < pieces; ++p) {
    const std::uint32_t length = size / pieces + (p < size % pieces ? 1 : 0);
    const bool closed = pieces == 1 && length >= 3;
    for (std::uint32_t k = 0; k < length; ++k) {
      c.before.push_back(ring + k);
      c.after.push_back(closed && k + 1 == length ? ring : ring + k + 1);
    }
    ring += length + 1;
  }
  std::vector<std::uint32_t> order(c.after.size());
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), random);
  Corners shuffled;
  for (std::uint32_t i : order) {
    shuffled.after.push_back(c.after[i]);
    shuffled.before.push_back(c.before[i]);
  }
  return shuffled;
}

// What a mesh that is not manifold at the vertex does to its list.
enum class Fault { NONE, SAME_AFTER, SAME_BEFORE, BOTH, RANDOM_CORNERS };

void spoil(Corners& c, Fault fault, std::mt19937& random) {
  const auto any = [&] { return static_cast<std::uint32_t>(random() % c.after.size()); };
  switch (fault) {
    case Fault::NONE:
      return;
    case Fault::SAME_AFTER:  // a second triangle on an edge, in the same direction
      c.after[any()] = c.after[any()];
      return;
    case Fault::SAME_BEFORE:  // a second triangle on an edge, against the first
      c.before[any()] = c.before[any()];
      return;
    case Fault::BOTH:
      c.after.push_back(c.before[any()]);
      c.before.push_back(c.after[any()]);
      return;
    case Fault::RANDOM_CORNERS:  // from a few neighbours: collisions of every kind, or none
      for (std::size_t i = 0; i < c.after.size(); ++i) {
        const auto range = static_cast<std::uint32_t>(3 * c.after.size());
        c.before[i] = random() % range;
        c.after[i] = (c.before[i] + 1 + random() % (range - 1)) % range;
      }
      return;
  }
}

// Returns both matchers' answers to `c`, the sorting one run with `room` as it was left.
struct Answers {
  bool scanned, sorted;
  std::vector<std::uint32_t> by_scan, by_sorting;
};

Answers match_both(const Corners& c, FanRoom& room) {
  Answers a;
  a.by_scan.assign(c.after.size(), 7);
  a.by_sorting.assign(c.after.size(), 7);
  a.scanned = match_by_scan(c.fan(), a.by_scan.data());
  a.sorted = match_by_sorting(c.fan(), a.by_sorting.data(), room);
  return a;
}

// Small lists with known answers: in list order, the entry across each entry's edge.
TEST(FanMatchingTest, SmallListsAsTheScanAnswers) {
  constexpr std::uint32_t N = NO_PARTNER;
  struct Case {
    const char* name;
    Corners corners;
    bool matched;
    std::vector<std::uint32_t> partner;  // when matched
  } cases[] = {
      {"one triangle", {{2}, {1}}, true, {N}},
      {"closed fan of three, shuffled", {{3, 1, 2}, {2, 3, 1}}, true, {1, 2, 0}},
      {"open fan of two", {{2, 3}, {1, 2}}, true, {1, N}},
      {"two fans touching at the vertex", {{2, 5}, {1, 4}}, true, {N, N}},
      {"same after twice", {{2, 2}, {1, 3}}, false, {}},
      {"two entries on one before", {{2, 3, 4}, {1, 2, 2}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FanRoom room;
    const Answers a = match_both(c.corners, room);
    EXPECT_EQ(a.scanned, c.matched);
    EXPECT_EQ(a.sorted, c.matched);
    if (c.matched) {
      EXPECT_EQ(a.by_scan, c.partner);
      EXPECT_EQ(a.by_sorting, c.partner);
    }
  }
}

// Seeded lists of every length up to well past the scan's, one fan or many, manifold or spoiled:
// both matchers refuse the same lists and pair the others' entries alike, with the room reused
// from list to list.
TEST(FanMatchingTest, SortingAgreesWithTheScanOnSeededLists) {
  std::mt19937 random(17);
  FanRoom room;
  std::size_t refused = 0, matched = 0;
  for (int round = 0; round < 3000; ++round) {
    const auto size = static_cast<std::uint32_t>(1 + random() % (round % 10 == 0 ? 400 : 60));
    const auto pieces = static_cast<std::uint32_t>(1 + random() % std::min<std::uint32_t>(size, 4));
    Corners c = fans(size, pieces, static_cast<std::uint32_t>(random() % 1000), random);
    const auto fault = static_cast<Fault>(random() % 5 == 0 ? 1 + random() % 4 : 0);
    spoil(c, fault, random);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(c.after.size()) +
                 " entries, fault " + std::to_string(static_cast<int>(fault)));
    const Answers a = match_both(c, room);
    ASSERT_EQ(a.sorted, a.scanned);
    if (a.scanned) ASSERT_EQ(a.by_sorting, a.by_scan);
    (a.scanned ? matched : refused) += 1;
    std::vector<std::uint32_t> chosen(c.after.size());
    EXPECT_EQ(match_fan(c.fan(), chosen.data(), room), a.scanned);
    if (a.scanned) EXPECT_EQ(chosen, a.by_scan);
  }
  // Both outcomes are met often enough to mean something.
  EXPECT_GT(refused, 300u);
  EXPECT_GT(matched, 2000u);
}

}  // namespace
}  // namespace vorel::simplify
