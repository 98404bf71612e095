// Remeshes a mesh toward a target edge length, keeping its feature lines, and tells what every
// input vertex and line edge became: see `modifier-common-remesh --help`.
#include <iostream>

#include "command_line.h"

int main(int argc, char** argv) {
  return remesh::run_command_line(argc, argv, std::cout, std::cerr);
}
