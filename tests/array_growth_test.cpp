// The growth policy of the index tables' array, seen through the table it drives: which key
// sequences build an array, how often it is rebuilt on the way, and what it costs per key.
#include "modifier_common/array_growth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modifier_common/index_table.h"
#include "modifier_common/vertex_table.h"

namespace vorel::internal {
namespace {

// Keys 0 to `count` - 1, shuffled: a mesh's records, which come in no particular order.
std::vector<index_type> shuffled(std::size_t count, std::uint32_t seed) {
  std::vector<index_type> keys(count);
  std::iota(keys.begin(), keys.end(), index_type{0});
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  return keys;
}

// What a table did with a key sequence.
struct Outcome {
  std::size_t rebuilds = 0;  // changes of the array's size
  std::size_t slots = 0;
  bool array_only = false;
};

Outcome insert_all(const std::vector<index_type>& keys, std::size_t hint = 0) {
  VertexTable table;
  if (hint != 0) table.reserve(hint);
  Outcome outcome;
  std::size_t slots = table.array_size();
  for (index_type key : keys) {
    table.insert_or_assign(key, key + 1 == NO_INDEX ? 0 : key + 1);
    if (table.array_size() != slots) ++outcome.rebuilds;
    slots = table.array_size();
  }
  EXPECT_EQ(table.size(), keys.size());
  for (index_type key : keys) {
    const index_type* value = table.find(key);
    EXPECT_TRUE(value != nullptr && *value == (key + 1 == NO_INDEX ? 0 : key + 1)) << key;
  }
  outcome.slots = slots;
  outcome.array_only = table.array_only();
  return outcome;
}

TEST(ArrayGrowthTest, SequencesOfKeys) {
  const std::size_t n = 100000;
  std::vector<index_type> far = shuffled(n, 1);
  for (index_type i = 0; i < 16; ++i) far.push_back(NO_INDEX - 1 - 7919 * i);
  std::vector<index_type> scattered(n);
  std::mt19937 random(2);
  for (index_type& key : scattered) key = static_cast<index_type>(random() | 0x80000u);
  std::sort(scattered.begin(), scattered.end());
  scattered.erase(std::unique(scattered.begin(), scattered.end()), scattered.end());
  std::shuffle(scattered.begin(), scattered.end(), random);
  std::vector<index_type> increasing(n);
  std::iota(increasing.begin(), increasing.end(), index_type{0});

  struct Case {
    std::string name;
    std::vector<index_type> keys;
    std::size_t max_rebuilds;
    bool array_only;
    // At most this many slots per key (0: no array at all).
    double max_slots_per_key;
  };
  const Case cases[] = {
      // Moves in at once, a sixteenth past the largest key.
      {"a mesh's records", shuffled(n, 3), 1, true, 1.1},
      // The far keys stay hashed and hold nothing back.
      {"a mesh's records and a few keys near 2^32", far, 1, false, 1.1},
      // Keys spread over the whole range never fill a fair share of any range.
      {"scattered keys", scattered, 0, false, 0},
      // Grows by a quarter at least: a bounded number of moves per key.
      {"increasing keys", increasing, 40, true, 1.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = insert_all(c.keys);
    EXPECT_LE(outcome.rebuilds, c.max_rebuilds);
    EXPECT_EQ(outcome.array_only, c.array_only);
    EXPECT_LE(static_cast<double>(outcome.slots), c.max_slots_per_key * c.keys.size() + 256);
    if (c.max_slots_per_key == 0) EXPECT_EQ(outcome.slots, 0u);
  }
}

TEST(ArrayGrowthTest, TheSizeHintBuildsTheArrayFirst) {
  const Outcome outcome = insert_all(shuffled(5000, 4), 5000);
  EXPECT_EQ(outcome.rebuilds, 0u);
  EXPECT_TRUE(outcome.array_only);
  EXPECT_EQ(outcome.slots, ArrayGrowth::slots_for(5000, sizeof(index_type)));
}

TEST(ArrayGrowthTest, ScatteredKeysOfAHintedCountGetTheirRoomAtOnce) {
  ArrayGrowth growth(sizeof(index_type));
  EXPECT_EQ(growth.hashed_room(10), 0u);  // no hint: the hash table doubles
  growth.hint(3200);
  EXPECT_EQ(growth.hashed_room(98), 0u);
  EXPECT_EQ(growth.hashed_room(99), 3200u);  // a thirty-second of the hint
  growth.clear();
  EXPECT_EQ(growth.hint(), 3200u);  // the hint outlives a cleaning
}

TEST(ArrayGrowthTest, SlotsForWholeCacheLinesWithinBounds) {
  EXPECT_EQ(ArrayGrowth::slots_for(0, 4), ArrayGrowth::kMinSlots);
  EXPECT_EQ(ArrayGrowth::slots_for(1000, 4), 1008u);   // 16 four-byte slots a line
  EXPECT_EQ(ArrayGrowth::slots_for(1000, 8), 1000u);   // 8 eight-byte slots a line
  EXPECT_EQ(ArrayGrowth::slots_for(1001, 8), 1008u);
  EXPECT_EQ(ArrayGrowth::slots_for(std::size_t{1} << 40, 4), ArrayGrowth::kMaxSlots);
}

}  // namespace
}  // namespace vorel::internal
