// The error a bad command line throws, and the exit codes and messages of a run of the example
// programs (`command_options.h` runs them).
//
// Exit 0 for help and for a run that returns 0; whatever the run returns otherwise (1: the result
// broke a constraint); 2 for a bad command line, bad input, a failed write or running out of
// memory, each reported on one line that starts with the program's name.
#pragma once

#include <stdexcept>

namespace example_support {

// A command line the program can't run: reported with a pointer to --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace example_support
