// The framework's mesh library, a registered library object under the name "Mesh".
#pragma once

#include "quandrel/basic/library.h"
#include "quandrel/mesh/export.h"

namespace vorel {

class QUANDREL_MESH_EXPORT QuandrelMeshLibrary : public Library {
 public:
  QuandrelMeshLibrary();
  ~QuandrelMeshLibrary() override;

  // Obtains the registered mesh library object and calls `call_initialize("Mesh")` on it.
  static void initialize();

 private:
  void do_initialize() override;
};

}  // namespace vorel
