// The product family's core library object, registered under the name "Core". This library
// registers it for its own use; it is not part of the exported interface.
#pragma once

#include "quandrel/basic/library.h"

namespace vorel {

class TravikCoreLibrary : public Library {
 public:
  TravikCoreLibrary();
  ~TravikCoreLibrary() override;

  // Obtains the core library object (creating and registering it when none is registered) and
  // calls `call_initialize("Core")` on it, after the registry lock has been released.
  static void initialize();

 private:
  // The core library has nothing to start.
  void do_initialize() override;
};

}  // namespace vorel
