#include "modifier_common/library.h"

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "modifier_common/core_library.h"
#include "quandrel/basic/singleton.h"

namespace vorel {
namespace {

// Returns how often each name has been given to `call_initialize` so far.
std::map<std::string, long> registrations() {
  std::map<std::string, long> counts;
  for (const std::string& name : Library::initialize_log()) ++counts[name];
  return counts;
}

// The registry is process-wide and never forgets, so this test owns the order: the core object is
// registered before the library's first initialization, then concurrent and repeated calls follow.
TEST(LibraryTest, InitializationRegistersEachLibraryOnceAndReusesRegisteredObjects) {
  ASSERT_EQ(SingletonTestAccess::registered<TravikModifierCommonLibrary>(), nullptr);
  ASSERT_EQ(SingletonTestAccess::registered<TravikCoreLibrary>(), nullptr);
  ASSERT_TRUE(Library::initialize_log().empty());

  auto* core = new TravikCoreLibrary();  // owned by the registry from here on
  ASSERT_TRUE(SingletonTestAccess::register_instance(core));

  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([] { TravikModifierCommonLibrary::initialize(); });
  for (std::thread& thread : threads) thread.join();

  TravikModifierCommonLibrary* library =
      SingletonTestAccess::registered<TravikModifierCommonLibrary>();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(SingletonTestAccess::registered<TravikCoreLibrary>(), core);
  // Every library's registrations, not only ours: initializing a library it depends on twice, or
  // one more library, shows here.
  const std::map<std::string, long> first{{"Core", 1}, {"Mesh", 1}, {"ModifierCommon", 8}};
  EXPECT_EQ(registrations(), first);
  // The mesh library is initialized before the core library is looked up.
  const std::vector<std::string> log = Library::initialize_log();
  const auto mesh = std::find(log.begin(), log.end(), "Mesh");
  const auto core_call = std::find(log.begin(), log.end(), "Core");
  ASSERT_NE(mesh, log.end());
  ASSERT_NE(core_call, log.end());
  EXPECT_LT(mesh, core_call);

  TravikModifierCommonLibrary::initialize();
  EXPECT_EQ(SingletonTestAccess::registered<TravikModifierCommonLibrary>(), library);
  EXPECT_EQ(SingletonTestAccess::registered<TravikCoreLibrary>(), core);
  const std::map<std::string, long> again{{"Core", 1}, {"Mesh", 1}, {"ModifierCommon", 9}};
  EXPECT_EQ(registrations(), again);
}

TEST(LibraryExceptionTest, CopiesAndMovesKeepTheMessage) {
  const TravikModifierCommonException original{"collapse refused"};
  TravikModifierCommonException copy(original);
  TravikModifierCommonException moved(std::move(copy));
  EXPECT_STREQ(moved.what(), "collapse refused");

  TravikModifierCommonException assigned{"other"};
  assigned = original;
  EXPECT_STREQ(assigned.what(), "collapse refused");
  TravikModifierCommonException move_assigned{"other"};
  move_assigned = std::move(assigned);
  EXPECT_STREQ(move_assigned.what(), "collapse refused");
  EXPECT_STREQ(original.what(), "collapse refused");

  try {
    throw TravikModifierCommonException{"thrown"};
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "thrown");
    EXPECT_NE(dynamic_cast<const QuandrelException*>(&error), nullptr);
    EXPECT_NE(dynamic_cast<const TravikException*>(&error), nullptr);
  }
}

}  // namespace
}  // namespace vorel
