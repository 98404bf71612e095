/*
 * Logs every start request under a process-wide lock, then lets the object's once flag decide
 * whether its hook runs.
 */
#include "quandrel/basic/library.h"

namespace vorel {
namespace {

struct InitializeLog {
  std::mutex mutex;
  std::vector<std::string> names;
};

InitializeLog& log() {
  static auto* instance = new InitializeLog();
  return *instance;
}

}  // namespace

Library::Library() = default;
Library::~Library() = default;

std::vector<std::string> Library::initialize_log() {
  std::lock_guard<std::mutex> guard(log().mutex);
  return log().names;
}

void Library::call_initialize(const char* name) {
  {
    // The scope releases the log before the hook runs; a hook starting another library would
    // otherwise deadlock here.
    std::lock_guard<std::mutex> guard(log().mutex);
    log().names.emplace_back(name);
  }
  std::call_once(initialized_, [this] { do_initialize(); });
}

}  // namespace vorel
