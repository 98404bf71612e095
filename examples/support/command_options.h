// An example program's command line as one table: each option's names, whether it takes a value,
// what it does with it, and its lines in --help; and the run around it.
//
// The options that several programs share (input, outputs, targets, constraints, feature angle,
// locking, the picture and its view, the generated grid, quiet, help) are defined here once, with
// what they set in `CommonOptions`; a program's table lists them beside its own, in the order
// --help shows them. The parser refuses, each with one message, an option that is in no table
// entry, an option with no value after it, and an option given twice (`-o a -o b` would keep
// only one of them). Values are read by `option_values.h`; what a program does with them, and
// which of them exclude one another, stay with the program.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "input_error.h"
#include "option_values.h"
#include "program_run.h"

namespace example_support {

// What the shared options set. A program's options derive from it.
struct CommonOptions {
  std::string input;                          // empty: none given
  std::string output, map, constraints, svg;  // empty: not asked for
  std::optional<int> view;                    // the picture's axis
  std::optional<double> ratio;                // the targets, at most one of them
  std::optional<std::size_t> vertices, triangles;
  bool lock_border = false;
  std::optional<double> feature_angle;
  bool keep_feature_lines = false;  // feature edges kept whole, not simplified along their lines
  int grid = 0;  // the generated grid's cells when there is no input; the program sets its default
  bool quiet = false;
  bool help = false;
  // A program that compares two meshes sets `two_inputs`; the second argument that is no option
  // is then its `second_input`.
  bool two_inputs = false;
  std::string second_input;
};

// Applies an option given by `name` with `value` (empty for a switch). Throws `UsageError` for a
// value it can't take.
using Apply = std::function<void(const std::string& name, const std::string& value)>;

// One entry of a program's option table.
struct Option {
  std::vector<std::string> names;  // "-o", "--output": each is accepted, --help shows them all
  const char* value = nullptr;     // the value's name in --help ("FILE"), or none for a switch
  Apply apply;
  std::string help;  // its text in --help; each '\n' starts a line
};

// Returns the `apply` of a switch: it sets `field`.
Apply setting(bool& field);
// Returns the `apply` of an option whose value is a file name (`file_name`): it sets `field`.
Apply setting(std::string& field);
// Returns the `apply` of an option whose value is a number in [low, high], `what` naming such
// numbers in the message for another value (`number_in`): it sets `field`.
Apply setting(double& field, double low, double high, const char* what);
Apply setting(std::optional<double>& field, double low, double high, const char* what);
// Returns the `apply` of an option whose value is an integer in [low, high] (`integer_in`): it
// sets `field`.
Apply setting(int& field, int low, int high, const char* what);

// The options shared between programs.
enum class Common {
  OUTPUT,
  MAP,
  RATIO,
  VERTICES,
  TRIANGLES,
  LOCK_BORDER,
  FEATURE_ANGLE,
  KEEP_FEATURE_LINES,
  CONSTRAINTS,
  GRID,
  SVG,
  VIEW,
  QUIET,
  HELP
};

// Returns the shared option `which`, setting its field of `options`, with `help` as its text in
// --help, or its usual text when `help` is empty (for GRID, which names the program's default,
// and OUTPUT, which names what is written, there is none: `help` must be given).
// Requires: `options` outlives the option; `help` is given for GRID and OUTPUT.
Option common_option(Common which, CommonOptions& options, std::string help = {});

// Builds a program's option table in the order --help shows it, shared options beside its own.
class OptionTable {
 public:
  // Starts an empty table whose shared options set `options`.
  // Requires: `options` outlives the table's options.
  explicit OptionTable(CommonOptions& options) : common_(options) {}

  // Adds the shared options `which`, in that order, with their usual help.
  OptionTable& add(std::initializer_list<Common> which);
  // Adds the shared option `which` with `help` as its text in --help.
  OptionTable& add(Common which, std::string help);
  // Adds an option of the program's own.
  OptionTable& add(Option option);

  // Returns the table.
  const std::vector<Option>& options() const { return options_; }

 private:
  CommonOptions& common_;
  std::vector<Option> options_;
};

// Applies the options of `argv[1..argc)` by `table`, and makes an argument that is no option
// (it does not start with '-', or is "-" alone) the input (with `two_inputs`, the first such
// argument; the second is `second_input`). Throws `UsageError` naming the
// argument for an unknown option, an option without its value, an option given a second time
// (under any of its names) and a second input.
void parse_options(const std::vector<Option>& table, int argc, const char* const* argv,
                   CommonOptions& options);

// Returns the lines of --help that `table` gives, one option after another: its names and value
// from the third column, its text from the twenty-sixth.
std::string options_help(const std::vector<Option>& table);

// Returns the end of --help: the exit status of a program whose status 1 means `fault`, or of one
// without status 1 when `fault` is null.
std::string exit_status(const char* fault);

// Throws `UsageError` when more than one of --ratio, --vertices and --triangles is given.
void check_one_target(const CommonOptions& options);

// A program's command line: its name, the text of --help before the options' lines, what its exit
// status 1 means, its table and the combinations of options it refuses.
template <class Options>
struct CommandLine {
  const char* program;
  const char* usage;  // --help up to the options' lines
  const char* fault;  // "when the check finds a violation"; null: the program never exits 1
  std::vector<Option> (*table)(Options&);
  void (*check)(const CommonOptions&) = nullptr;  // throws `UsageError`; none checks nothing
};

// Runs a program: parses `argv` by `line`, prints --help when the options ask for it, otherwise
// returns what `run(options, out, err)` returns. An exception that escapes becomes one line on
// `err` that starts with the program's name, and exit 2 (`program_run.h`); running out of memory
// is reported against the input's name as the user knows it.
template <class Options, class Run>
int run_command_line(const CommandLine<Options>& line, int argc, const char* const* argv,
                     std::ostream& out, std::ostream& err, Run&& run) {
  Options options;
  try {
    parse_options(line.table(options), argc, argv, options);
    if (options.help) {
      Options shown;
      out << line.usage << options_help(line.table(shown)) << exit_status(line.fault);
      return 0;
    }
    if (line.check != nullptr) line.check(options);
    return run(options, out, err);
  } catch (const UsageError& error) {
    err << line.program << ": " << error.what() << " (see --help)\n";
  } catch (const std::bad_alloc&) {
    err << line.program << ": error: "
        << (options.input.empty() ? std::string("the generated mesh") : escape(options.input, 200))
        << ": out of memory\n";
  } catch (const std::exception& error) {
    err << line.program << ": error: " << error.what() << "\n";
  }
  return 2;
}

}  // namespace example_support
