// Decimates a mesh under constraints and tells where every input vertex went: see
// `modifier-common-decimate --help`.
#include <iostream>

#include "command_line.h"

int main(int argc, char** argv) {
  return decimate::run_command_line(argc, argv, std::cout, std::cerr);
}
