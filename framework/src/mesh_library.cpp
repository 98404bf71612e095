#include "quandrel/mesh/mesh_library.h"

namespace vorel {

QuandrelMeshLibrary::QuandrelMeshLibrary() = default;
QuandrelMeshLibrary::~QuandrelMeshLibrary() = default;

void QuandrelMeshLibrary::initialize() {
  Singleton::obtain<QuandrelMeshLibrary>().call_initialize("Mesh");
}

// The stand-in has no mesh services to start.
void QuandrelMeshLibrary::do_initialize() {}

}  // namespace vorel
