// Base of every library object that announces itself to the registry.
//
// A library class derives from `Library`, is obtained through `Singleton::obtain`, and is then
// started with `call_initialize(name)`, which runs its private `do_initialize` hook once per
// object; later calls only record that they happened. The registry keeps an ordered log of every
// `call_initialize`, which is the one thing the stand-in lets callers observe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "quandrel/basic/export.h"
#include "quandrel/basic/singleton.h"

namespace vorel {

class QUANDREL_BASIC_EXPORT Library : public Singleton {
 public:
  ~Library() override;

  // Returns the names given to every `call_initialize` so far, in call order, across all objects.
  static std::vector<std::string> initialize_log();

 protected:
  Library();

  // Logs `name`, then runs `do_initialize` if this object has not run it yet. Concurrent callers
  // wait until the first run has finished. An exception from `do_initialize` propagates and leaves
  // the object to be initialized again by the next call.
  void call_initialize(const char* name);

 private:
  virtual void do_initialize() = 0;

  std::once_flag initialized_;
};

}  // namespace vorel
