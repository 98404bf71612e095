/*
 * Turns an argument list into filled-in option fields, and the same table into help text. `shared`
 * holds the fixed wording and `apply_of` picks the matching setter; `common_option` joins the two
 * into one `Option`, which `OptionTable` collects beside a program's own. The shared setters hold
 * references to fields, so `parse_options` changes those fields by calling through the table,
 * while plain arguments go straight into its `options` parameter. The table must therefore be
 * built over that same object before parsing starts.
 */
#include "command_options.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"

namespace example_support {
namespace {

// A shared option as --help shows it: its names, its value's name (none for a switch) and its
// usual text (none where the program gives it).
struct Shared {
  std::vector<std::string> names;
  const char* value;
  const char* help;
};

// The shared options, in the order of `Common`.
const Shared& shared(Common which) {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. Rows are picked by enumerator value: a new enumerator needs its row at the same
  // position.
  static const Shared SHARED[] = {
      {{"-o", "--output"}, "FILE", nullptr},
      {{"--map"},
       "FILE",
       "write the vertex map: line i holds the output index of the file's vertex\n"
       "i, the vertex it was merged into, or -1 when it was removed"},
      {{"--ratio"}, "R", "keep this fraction of the vertices in faces (default 0.1)"},
      {{"--vertices"}, "N", "keep N vertices in faces (instead of --ratio)"},
      {{"--triangles"}, "N", "stop at N triangles (instead of --ratio)"},
      {{"--lock-border"}, nullptr, "border vertices never move or go"},
      {{"--feature-angle"},
       "DEG",
       "the edges whose faces meet at more than DEG degrees are feature lines:\n"
       "simplified only along themselves (a vertex on a line goes only into its\n"
       "neighbour on the line), the vertices where lines meet or end kept"},
      {{"--keep-feature-lines"},
       nullptr,
       "with --feature-angle, keep every feature edge as it is, with both ends"},
      {{"--constraints"},
       "FILE",
       "immutable vertices, forbidden edges and triangles, immutable edges, one\n"
       "a line, in the file's numbering: 'v a', 'e a b', 't a b c', 'k a b' (the\n"
       "edge a-b stays as it is, both ends in place) ('#' starts a comment)"},
      {{"--grid"}, "N", nullptr},
      {{"--svg"}, "FILE", "draw the input and the output side by side"},
      {{"--view"},
       "AXIS",
       "draw the picture along x, y or z (default: the mesh's thinnest direction)"},
      {{"-q", "--quiet"}, nullptr, "no progress on standard error"},
      {{"-h", "--help"}, nullptr, "show this help"},
  };
  // Catches a missing or extra row, but not two swapped ones. HELP must stay the last enumerator
  // for the count to hold.
  static_assert(std::size(SHARED) == static_cast<std::size_t>(Common::HELP) + 1);
  return SHARED[static_cast<int>(which)];
}

// Returns what the shared option `which` does with its value: sets its field of `o`.
Apply apply_of(Common which, CommonOptions& o) {
  switch (which) {
    case Common::OUTPUT:
      return setting(o.output);
    case Common::MAP:
      return setting(o.map);
    case Common::RATIO:
      return setting(o.ratio, 0.0, 1.0, "a number from 0 to 1");
    case Common::VERTICES:
      return [&o](const std::string& name, const std::string& text) {
        o.vertices = count_of(name, text, "a vertex count");
      };
    case Common::TRIANGLES:
      return [&o](const std::string& name, const std::string& text) {
        o.triangles = count_of(name, text, "a triangle count");
      };
    case Common::LOCK_BORDER:
      return setting(o.lock_border);
    case Common::FEATURE_ANGLE:
      return setting(o.feature_angle, 0.0, 180.0, "degrees from 0 to 180");
    case Common::KEEP_FEATURE_LINES:
      return setting(o.keep_feature_lines);
    case Common::CONSTRAINTS:
      return setting(o.constraints);
    case Common::GRID:
      return [&o](const std::string& name, const std::string& text) {
        o.grid = grid_cells(name, text);
      };
    case Common::SVG:
      return setting(o.svg);
    case Common::VIEW:
      return
          [&o](const std::string& name, const std::string& text) { o.view = axis_of(name, text); };
    case Common::QUIET:
      return setting(o.quiet);
    case Common::HELP:
      return setting(o.help);
  }
  // The cases above all return, so this is reached for a value outside the enumerators. With
  // asserts off the caller gets an empty function, which throws `std::bad_function_call` when
  // called.
  assert(false);
  return nullptr;
}

// The width of the column of names and values in --help, from the line's start.
constexpr std::size_t NAME_COLUMN = 25;

}  // namespace

Apply setting(bool& field) {
  return [&field](const std::string&, const std::string&) { field = true; };
}

Apply setting(std::string& field) {
  return
      [&field](const std::string& name, const std::string& text) { field = file_name(name, text); };
}

Apply setting(double& field, double low, double high, const char* what) {
  // `what` is kept as a pointer, not copied, so its text must last as long as the returned
  // function; a string literal does. `field` is held by reference and must outlive it too.
  return [&field, low, high, what](const std::string& name, const std::string& text) {
    field = number_in(name, text, low, high, what);
  };
}

Apply setting(std::optional<double>& field, double low, double high, const char* what) {
  return [&field, low, high, what](const std::string& name, const std::string& text) {
    // Assigning makes the optional hold a value, so a given 0 stays distinct from an option that
    // was not given.
    field = number_in(name, text, low, high, what);
  };
}

Apply setting(int& field, int low, int high, const char* what) {
  return [&field, low, high, what](const std::string& name, const std::string& text) {
    field = integer_in(name, text, low, high, what);
  };
}

Option common_option(Common which, CommonOptions& options, std::string help) {
  const Shared& option = shared(which);
  // The fallback below builds a string from `option.help`, which must not be null there.
  assert(!help.empty() || option.help != nullptr);
  return {option.names, option.value, apply_of(which, options),
          help.empty() ? std::string(option.help) : std::move(help)};
}

OptionTable& OptionTable::add(std::initializer_list<Common> which) {
  for (Common option : which) options_.push_back(common_option(option, common_));
  return *this;
}

OptionTable& OptionTable::add(Common which, std::string help) {
  options_.push_back(common_option(which, common_, std::move(help)));
  return *this;
}

OptionTable& OptionTable::add(Option option) {
  options_.push_back(std::move(option));
  return *this;
}

void parse_options(const std::vector<Option>& table, int argc, const char* const* argv,
                   CommonOptions& options) {
  // Slots belong to entries, not names, so `-o a --output b` counts as given twice. A filled slot
  // marks the option as seen; a switch fills it with an empty string.
  std::vector<std::optional<std::string>> given(table.size());  // the value each option had
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      // With `two_inputs` and the arguments `a b`, `a` finds `input` empty and fills it, and `b`
      // then goes to `second_input`.
      const bool second = options.two_inputs && !options.input.empty();
      take_input(second ? options.second_input : options.input, arg);
      continue;
    }
    std::size_t k = 0;
    // The whole argument must equal a name, so `--ratio=0.5` is unknown. If two entries share a
    // name, the earlier one wins.
    while (k < table.size() &&
           std::find(table[k].names.begin(), table[k].names.end(), arg) == table[k].names.end()) {
      ++k;
    }
    if (k == table.size()) throw UsageError(absl::StrCat("unknown option ", escape(arg)));
    const Option& option = table[k];
    std::string value;
    if (option.value != nullptr) {
      if (i + 1 >= argc) throw UsageError(absl::StrCat(arg, " needs a value"));
      // Advancing `i` consumes the value, so it is not looked up as an option even when it starts
      // with '-': `--ratio -1` hands "-1" to the setter.
      value = argv[++i];
    }
    // Tested after the value is read, so the message can quote both values, and before `apply`, so
    // a repeat does not overwrite the first setting.
    if (given[k]) {
      throw UsageError(option.value == nullptr
                           ? absl::StrCat(arg, " is given twice")
                           : absl::StrCat(arg, " is given twice: '", escape(*given[k]), "', then '",
                                          escape(value), "'"));
    }
    option.apply(arg, value);
    given[k] = value;
  }
}

std::string options_help(const std::vector<Option>& table) {
  std::string text;
  for (const Option& option : table) {
    std::string names = absl::StrCat("  ", absl::StrJoin(option.names, ", "));
    if (option.value != nullptr) absl::StrAppend(&names, " ", option.value);
    // Pads to 25 characters, or adds one space to longer names: "  --ratio R" has 11 and gains 14
    // spaces, while 30 characters become 31 and push their text right.
    names.resize(std::max(names.size() + 1, NAME_COLUMN), ' ');
    const std::string indent(NAME_COLUMN, ' ');
    bool first = true;
    // Splitting an empty text still yields one empty piece, so an option without help text keeps
    // its line.
    for (absl::string_view line : absl::StrSplit(option.help, '\n')) {
      absl::StrAppend(&text, first ? names : indent, line, "\n");
      first = false;
    }
  }
  return text;
}

std::string exit_status(const char* fault) {
  if (fault == nullptr) {
    return "\nExit status: 0 on success, 2 on bad usage, bad input or a failed write (nothing is\n"
           "written).\n";
  }
  // `fault` continues the sentence after "1", so it has to read as a clause.
  return absl::StrCat("\nExit status: 0 on success, 1 ", fault,
                      " (reported; the outputs are\nwritten), 2 on bad usage, bad input or a "
                      "failed write (nothing is written).\n");
}

void check_one_target(const CommonOptions& options) {
  // Counts presence, not value: `--ratio 0 --vertices 5` adds up to 2 and is refused.
  if ((options.ratio ? 1 : 0) + (options.vertices ? 1 : 0) + (options.triangles ? 1 : 0) > 1) {
    throw UsageError("--ratio, --vertices and --triangles exclude one another");
  }
}

}  // namespace example_support
