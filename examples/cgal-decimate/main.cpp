// Decimates a mesh with CGAL under constraints and tells where every input vertex went: see
// `modifier-common-cgal-decimate --help`.
#include <iostream>

#include "command_line.h"

int main(int argc, char** argv) {
  return cgal_decimate::run_command_line(argc, argv, std::cout, std::cerr);
}
