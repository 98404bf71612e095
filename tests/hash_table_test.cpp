#include "modifier_common/hash_table.h"

#include <cstdint>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "gtest/gtest.h"
#include "modifier_common/index_table.h"

namespace vorel::internal {
namespace {

// The growth rule must never let abseil grow a table on its own: after making room for n keys,
// inserting n keys keeps the storage, and so does every insertion `prepare_insert` let through.
TEST(HashTableTest, RoomMadeIsNeverOutgrown) {
  for (std::size_t count : {0, 1, 2, 6, 7, 8, 13, 14, 15, 16, 100, 1000, 4097}) {
    SCOPED_TRACE(count);
    absl::flat_hash_map<unsigned, unsigned> table;
    reserve_keys(table, count);
    const std::size_t buckets = table.bucket_count();
    for (unsigned key = 0; key < count; ++key) table.emplace(key, key);
    EXPECT_EQ(table.bucket_count(), buckets);
  }
  absl::flat_hash_map<unsigned, unsigned> table;
  for (unsigned key = 0; key < 5000; ++key) {
    prepare_insert(table, key);
    const std::size_t buckets = table.bucket_count();
    table.emplace(key, key);
    ASSERT_EQ(table.bucket_count(), buckets) << key;
  }
  // Keys already present never make the table grow.
  const std::size_t buckets = table.bucket_count();
  for (unsigned key = 0; key < 5000; ++key) prepare_insert(table, key);
  EXPECT_EQ(table.bucket_count(), buckets);
}

// Keys renamed over and over at a steady size (a new key stored, the old one erased, as a class
// is rekeyed) leave tombstones behind; at a load above what abseil would clean up in place, it
// would grow the table inside the insertion once they fill it. Counting the erased keys must keep
// every insertion the rule let through from growing the table.
TEST(HashTableTest, ErasedKeysNeverMakeAbseilGrowTheTable) {
  for (unsigned size : {20u, 26u, 100u, 105u, 110u, 850u, 890u}) {
    SCOPED_TRACE(size);
    absl::flat_hash_map<unsigned, unsigned> table;
    std::size_t erased = 0;
    for (unsigned key = 0; key < size; ++key) {
      prepare_insert_after_erasures(table, key, erased);
      table.emplace(key, key);
    }
    for (unsigned round = 0; round < 40 * size; ++round) {
      const unsigned key = size + round;
      prepare_insert_after_erasures(table, key, erased);
      const std::size_t buckets = table.bucket_count();
      table.emplace(key, key);
      ASSERT_EQ(table.bucket_count(), buckets) << round;
      table.erase(round);
      ++erased;
    }
    EXPECT_EQ(table.size(), size);
    EXPECT_EQ(table.count(40 * size), 1u);
    EXPECT_EQ(table.count(40 * size - 1), 0u);
  }
}

// Values that are their own key are vacant array slots, as in the vertex table.
struct SelfVacant {
  static unsigned vacant(index_type key) { return key; }
  static bool is_vacant(unsigned value, index_type key) { return value == key; }
};

// The array covers the dense range of the keys and no more: huge or scattered keys stay hashed
// and never make it allocate in proportion to their value. Every key keeps its value wherever it
// is stored, a value equal to its key included.
TEST(IndexTableTest, ArrayCoversOnlyWhereKeysAreDense) {
  const auto range = [](index_type first, index_type count) {
    std::vector<index_type> keys;
    for (index_type k = 0; k < count; ++k) keys.push_back(first + k);
    return keys;
  };
  const auto with = [](std::vector<index_type> keys, std::vector<index_type> more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  std::vector<index_type> scattered;
  for (std::uint64_t k = 1; k < 5000; ++k) {
    scattered.push_back(static_cast<index_type>(k * 2654435761u));
  }
  struct Case {
    const char* name;
    std::vector<index_type> keys;
    std::size_t min_array, max_array;
  };
  const Case cases[] = {
      {"nothing", {}, 0, 0},
      {"a few small keys stay hashed", range(0, 7), 0, 0},
      {"one huge key", {4000000000u}, 0, 0},
      {"the largest keys", {0xFFFFFFFEu, 0xFFFFFFFFu}, 0, 0},
      {"dense keys", range(0, 1000), 1000, 1024},
      {"dense keys from the top down", with(range(500, 500), range(0, 500)), 1000, 1024},
      {"dense keys and a few near 2^32",
       with(range(0, 1000), {0xFFFFFF00u, 0xFFFFFF01u, 0xFFFFFFFFu}), 1000, 1024},
      {"keys spread over 32 bits", scattered, 0, 256},
      {"keys spread over 32 bits, then dense keys", with(scattered, range(0, 1000)), 1000, 32768},
      {"dense keys with a gap of a million", with(range(0, 100), range(1000000, 100)), 100, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexTable<unsigned, SelfVacant> table;
    for (index_type key : c.keys) table.insert_or_assign(key, key + 1);
    EXPECT_GE(table.array_size(), c.min_array);
    EXPECT_LE(table.array_size(), c.max_array);
    for (index_type key : c.keys) {
      ASSERT_NE(table.find(key), nullptr) << key;
      ASSERT_EQ(*table.find(key), key + 1) << key;
    }
    EXPECT_EQ(table.find(2000000), nullptr);
    table.clear();
    if (!c.keys.empty()) EXPECT_EQ(table.find(c.keys.front()), nullptr);
    EXPECT_EQ(table.size(), 0u);
  }
}

// Keys renamed over and over (erased, a new key stored) in the array and in the hash table: the
// table answers for the live keys only, and the erased keys' tombstones never pile up into
// abseil's own growth, which the copies made apart prevent.
TEST(IndexTableTest, ErasedKeysAreGoneWhereverTheyWere) {
  IndexTable<unsigned, SelfVacant> table;
  for (index_type key = 0; key < 1000; ++key) table.insert_or_assign(key, key + 1);
  const index_type far = 0x80000000u;
  std::vector<index_type> live;
  for (index_type i = 0; i < 20; ++i) {
    live.push_back(far + 7919 * i);
    table.insert_or_assign(live.back(), 1);
  }
  for (index_type round = 1; round <= 5000; ++round) {
    const index_type slot = round % live.size();
    table.erase(live[slot]);
    ASSERT_EQ(table.find(live[slot]), nullptr) << round;
    live[slot] = far + 7919 * (20 + round);
    table.insert_or_assign(live[slot], round);
  }
  for (index_type key : live) ASSERT_NE(table.find(key), nullptr) << key;
  for (index_type key = 0; key < 1000; key += 2) table.erase(key);
  table.erase(5000);  // never a key
  EXPECT_EQ(table.size(), 500u + live.size());
  EXPECT_EQ(table.find(2), nullptr);
  ASSERT_NE(table.find(3), nullptr);
  EXPECT_EQ(*table.find(3), 4u);
}

}  // namespace
}  // namespace vorel::internal
