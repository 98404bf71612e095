// Registration of the library with the framework's library registry, and the library's exception.
//
// A module that uses this library calls `TravikModifierCommonLibrary::initialize()` once before its
// first use; loading the library runs nothing. Initializing it initializes the framework's mesh
// library and then the product family's core library. The library never throws
// `TravikModifierCommonException` itself: the type exists for the modules built on it.
#pragma once

#include <string>

#include "modifier_common/export.h"
#include "quandrel/basic/exception.h"
#include "quandrel/basic/library.h"

namespace vorel {

// The library's registered singleton, under the name "ModifierCommon".
class MODIFIER_COMMON_EXPORT TravikModifierCommonLibrary : public Library {
 public:
  // Constructs the `Library` base; registration is `initialize`'s job.
  TravikModifierCommonLibrary();
  ~TravikModifierCommonLibrary() override;

  // Creates and registers the library object on the first call in the process (an object already
  // registered for this class is used as it is), then calls `call_initialize("ModifierCommon")` on
  // it, on every call. Safe to call from several threads at once: exactly one object is created.
  // Propagates `std::system_error` when the registry can't be locked and whatever the framework's
  // initialization throws.
  static void initialize();

 private:
  // Initializes the mesh library, then obtains the core library object and initializes it.
  void do_initialize() override;
};

// Exceptions of the product family's core library.
class MODIFIER_COMMON_EXPORT TravikException : public QuandrelException {
 public:
  using QuandrelException::QuandrelException;
  TravikException(const TravikException& other);
  TravikException(TravikException&& other) noexcept;
  TravikException& operator=(const TravikException& other);
  TravikException& operator=(TravikException&& other) noexcept;
  ~TravikException() override;
};

// Exceptions of the modules that build on this library; every copy or move keeps `what()`.
class MODIFIER_COMMON_EXPORT TravikModifierCommonException : public TravikException {
 public:
  using TravikException::TravikException;
  TravikModifierCommonException(const TravikModifierCommonException& other);
  TravikModifierCommonException(TravikModifierCommonException&& other) noexcept;
  TravikModifierCommonException& operator=(const TravikModifierCommonException& other);
  TravikModifierCommonException& operator=(TravikModifierCommonException&& other) noexcept;
  ~TravikModifierCommonException() override;
};

}  // namespace vorel
