/*
 * Brings up the modifier library and what it depends on, and defines the special members of the
 * exception types. Each `initialize` obtains the singleton of its library and passes a name to
 * `call_initialize`, which leads to `do_initialize`; there the modifier library starts its
 * dependencies.
 */
#include "modifier_common/library.h"

#include "modifier_common/core_library.h"
#include "quandrel/mesh/mesh_library.h"

namespace vorel {

TravikModifierCommonLibrary::TravikModifierCommonLibrary() = default;
TravikModifierCommonLibrary::~TravikModifierCommonLibrary() = default;

// `obtain` releases the registry lock before returning; `call_initialize` must run without it,
// since `do_initialize` takes the same (non-recursive) lock again to register the core library.
void TravikModifierCommonLibrary::initialize() {
  Singleton::obtain<TravikModifierCommonLibrary>().call_initialize("ModifierCommon");
}

void TravikModifierCommonLibrary::do_initialize() {
  // The mesh library comes first, then the core library: if the first call throws, the core
  // library is not started from here.
  QuandrelMeshLibrary::initialize();
  TravikCoreLibrary::initialize();
}

TravikCoreLibrary::TravikCoreLibrary() = default;
TravikCoreLibrary::~TravikCoreLibrary() = default;
void TravikCoreLibrary::initialize() {
  Singleton::obtain<TravikCoreLibrary>().call_initialize("Core");
}
// Nothing to start: the core library calls no other library's `initialize`.
void TravikCoreLibrary::do_initialize() {}

// Defaulted out of line, so other source files call these definitions and don't generate their
// own. Only the moves are declared noexcept.
TravikException::TravikException(const TravikException& other) = default;
TravikException::TravikException(TravikException&& other) noexcept = default;
TravikException& TravikException::operator=(const TravikException& other) = default;
TravikException& TravikException::operator=(TravikException&& other) noexcept = default;
TravikException::~TravikException() = default;

TravikModifierCommonException::TravikModifierCommonException(
    const TravikModifierCommonException& other) = default;
TravikModifierCommonException::TravikModifierCommonException(
    TravikModifierCommonException&& other) noexcept = default;
TravikModifierCommonException& TravikModifierCommonException::operator=(
    const TravikModifierCommonException& other) = default;
TravikModifierCommonException& TravikModifierCommonException::operator=(
    TravikModifierCommonException&& other) noexcept = default;
TravikModifierCommonException::~TravikModifierCommonException() = default;

}  // namespace vorel
