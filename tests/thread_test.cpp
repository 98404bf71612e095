// Independent objects used from several threads at once share nothing: run under ThreadSanitizer.
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel {
namespace {

class Modifier : public VerticesModifier {};

// Runs `work(thread_index)` on `threads` threads at once and waits for them.
template <class Work>
void run_concurrently(int threads, Work work) {
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back(work, t);
  for (std::thread& thread : running) thread.join();
}

TEST(ThreadTest, IndependentVertexTables) {
  run_concurrently(4, [](int t) {
    Modifier modifier;
    const auto base = static_cast<index_type>(t * 1000);
    for (index_type v = 0; v < 500; ++v) modifier.set_updated_vertex({base + v + 1, {base + v}});
    std::vector<index_type> buffer{base, base + 250};
    modifier.updated_vertices(absl::MakeSpan(buffer));
    EXPECT_EQ(buffer, (std::vector<index_type>{base + 500, base + 500}));
    EXPECT_EQ(modifier.updated_vertex(base + 10), base + 500);
  });
}

}  // namespace
}  // namespace vorel
