// What the example programs do around their own work: the error a bad command line throws, and
// the exit codes and messages of a run.
//
// Exit 0 for help and for a run that returns 0; whatever the run returns otherwise (1: the result
// broke a constraint); 2 for a bad command line, bad input, a failed write or running out of
// memory, each reported on one line that starts with the program's name.
#pragma once

#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

namespace example_support {

// A command line the program can't run: reported with a pointer to --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the command line with `parse`, prints `usage` when the options ask for help, otherwise
// returns what `run(options, out, err)` returns. An exception that escapes becomes a message on
// `err` and exit 2; running out of memory is reported against `input_name(options)`, the input's
// name as the user knows it. `Options` has a `help` flag.
template <class Parse, class Run, class InputName>
int run_program(const char* program, const char* usage, int argc, const char* const* argv,
                std::ostream& out, std::ostream& err, Parse&& parse, Run&& run,
                InputName&& input_name) {
  decltype(parse(argc, argv)) options{};
  try {
    options = parse(argc, argv);
    if (options.help) {
      out << usage;
      return 0;
    }
    return run(options, out, err);
  } catch (const UsageError& error) {
    err << program << ": " << error.what() << " (see --help)\n";
    return 2;
  } catch (const std::bad_alloc&) {
    err << program << ": error: " << input_name(options) << ": out of memory\n";
    return 2;
  } catch (const std::exception& error) {
    err << program << ": error: " << error.what() << "\n";
    return 2;
  }
}

}  // namespace example_support
