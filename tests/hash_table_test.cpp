#include "modifier_common/hash_table.h"

#include "absl/container/flat_hash_map.h"
#include "gtest/gtest.h"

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

}  // namespace
}  // namespace vorel::internal
