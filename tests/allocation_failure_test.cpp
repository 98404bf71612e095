// What the library promises when memory runs out, checked by failing every allocation an
// operation makes, one at a time.
#include <optional>
#include <vector>

#include "gtest/gtest.h"
#include "modifier_common/vertices_modifier.h"
#include "support/failing_allocator.h"

namespace vorel {
namespace {

using testing::allocation_count;
using testing::sweep_allocation_failures;

class Modifier : public VerticesModifier {};

// A chain 0 -> 1 -> ... -> 10 -> NO_INDEX: resolving 0 walks eleven entries, which allocates.
void record_chain(Modifier& modifier) {
  for (index_type v = 0; v < 10; ++v) modifier.set_updated_vertex({v + 1, {v}});
  modifier.set_updated_vertex({NO_INDEX, {10}});
}

// Returns whether resolving `vertex` allocates, that is, whether it still walks a long chain.
bool resolving_allocates(const Modifier& modifier, index_type vertex) {
  const std::size_t before = allocation_count();
  EXPECT_EQ(modifier.updated_vertex(vertex), std::nullopt);
  return allocation_count() != before;
}

TEST(AllocationFailureTest, FailedWalkRewritesNothing) {
  std::optional<Modifier> modifier;
  const std::size_t allocations = sweep_allocation_failures(
      [&] {
        modifier.emplace();
        record_chain(*modifier);
      },
      [&] { (void)modifier->updated_vertex(0); },
      [&] {
        // The chain is as long as before: every entry still walks it, and the answer is unchanged.
        EXPECT_TRUE(resolving_allocates(*modifier, 3));
        EXPECT_TRUE(resolving_allocates(*modifier, 0));
        EXPECT_FALSE(resolving_allocates(*modifier, 0));
      });
  EXPECT_GT(allocations, 0u);
}

TEST(AllocationFailureTest, FailedBufferResolutionKeepsTheRest) {
  std::optional<Modifier> modifier;
  std::vector<index_type> buffer;
  sweep_allocation_failures(
      [&] {
        modifier.emplace();
        record_chain(*modifier);
        modifier->set_updated_vertex({50, {40}});
        buffer = {40, 0, 41};
      },
      [&] { modifier->updated_vertices(absl::MakeSpan(buffer)); },
      [&] {
        EXPECT_EQ(buffer, (std::vector<index_type>{50, 0, 41}));
      });
}

TEST(AllocationFailureTest, FailedRecordKeepsTheIndicesBeforeIt) {
  std::optional<Modifier> modifier;
  const MultiMapping<index_type> merge{100,
                                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  sweep_allocation_failures(
      [&] { modifier.emplace(); }, [&] { modifier->set_updated_vertex(merge); },
      [&] {
        // A prefix of the list is recorded, the rest is not.
        bool recorded = true;
        for (index_type old_index : merge.old_indices) {
          const bool now = modifier->updated_vertex(old_index) == 100u;
          EXPECT_TRUE(recorded || !now) << old_index << " recorded after a gap";
          recorded = now;
        }
      });
}

}  // namespace
}  // namespace vorel
