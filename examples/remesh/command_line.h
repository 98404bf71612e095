// The remeshing program's command line: options, the run, and the report.
#pragma once

#include <ostream>

namespace remesh {

// Runs the program with `argc` / `argv` as `main` receives them, printing the report on `out` and
// errors and progress on `err`. Returns the exit code: 0 on success, 1 when the check finds a
// violation (the outputs are written all the same), 2 on bad usage or bad input (nothing is
// written then).
int run_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace remesh
