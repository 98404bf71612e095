#include "command_options.h"

#include <algorithm>
#include <cassert>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"

namespace example_support {
namespace {

// Returns an option that sets `field` to the file name it is given.
Option file_option(std::vector<std::string> names, std::string& field, std::string help) {
  return {std::move(names), "FILE",
          [&field](const std::string& name, const std::string& text) {
            field = file_name(name, text);
          },
          std::move(help)};
}

// Returns an option that sets `field` when it is given.
Option switch_option(std::vector<std::string> names, bool& field, std::string help) {
  return {std::move(names), nullptr, setting(field), std::move(help)};
}

// Returns an option that sets `field` to degrees from 0 to 180.
Option degrees_option(std::vector<std::string> names, std::optional<double>& field,
                      std::string help) {
  return {std::move(names), "DEG",
          [&field](const std::string& name, const std::string& text) {
            field = number_in(name, text, 0.0, 180.0, "degrees from 0 to 180");
          },
          std::move(help)};
}

// The help text of the shared options that have one.
const char* usual_help(Common which) {
  switch (which) {
    case Common::MAP:
      return "write the vertex map: line i holds the output index of the file's vertex\n"
             "i, the vertex it was merged into, or -1 when it was removed";
    case Common::RATIO:
      return "keep this fraction of the vertices in faces (default 0.1)";
    case Common::VERTICES:
      return "keep N vertices in faces (instead of --ratio)";
    case Common::TRIANGLES:
      return "stop at N triangles (instead of --ratio)";
    case Common::LOCK_BORDER:
      return "border vertices never move or go";
    case Common::FEATURE_ANGLE:
      return "keep the edges whose faces meet at more than DEG degrees, with both ends,\n"
             "and the vertices where such edges meet or end";
    case Common::CONSTRAINTS:
      return "immutable vertices and forbidden edges and triangles, one a line, in the\n"
             "file's numbering: 'v a', 'e a b', 't a b c' ('#' starts a comment)";
    case Common::SVG:
      return "draw the input and the output side by side";
    case Common::VIEW:
      return "draw the picture along x, y or z (default: the mesh's thinnest direction)";
    case Common::QUIET:
      return "no progress on standard error";
    case Common::HELP:
      return "show this help";
    case Common::OUTPUT:
    case Common::GRID:
      break;
  }
  return "";
}

// The width of the column of names and values in --help, from the line's start.
constexpr std::size_t NAME_COLUMN = 25;

}  // namespace

std::function<void(const std::string&, const std::string&)> setting(bool& field) {
  return [&field](const std::string&, const std::string&) { field = true; };
}

Option common_option(Common which, CommonOptions& o, std::string help) {
  assert(!help.empty() || (which != Common::OUTPUT && which != Common::GRID));
  if (help.empty()) help = usual_help(which);
  switch (which) {
    case Common::OUTPUT:
      return file_option({"-o", "--output"}, o.output, std::move(help));
    case Common::MAP:
      return file_option({"--map"}, o.map, std::move(help));
    case Common::CONSTRAINTS:
      return file_option({"--constraints"}, o.constraints, std::move(help));
    case Common::SVG:
      return file_option({"--svg"}, o.svg, std::move(help));
    case Common::RATIO:
      return {{"--ratio"}, "R",
              [&o](const std::string& name, const std::string& text) {
                o.ratio = number_in(name, text, 0.0, 1.0, "a number from 0 to 1");
              },
              std::move(help)};
    case Common::VERTICES:
      return {{"--vertices"}, "N",
              [&o](const std::string& name, const std::string& text) {
                o.vertices = count_of(name, text, "a vertex count");
              },
              std::move(help)};
    case Common::TRIANGLES:
      return {{"--triangles"}, "N",
              [&o](const std::string& name, const std::string& text) {
                o.triangles = count_of(name, text, "a triangle count");
              },
              std::move(help)};
    case Common::FEATURE_ANGLE:
      return degrees_option({"--feature-angle"}, o.feature_angle, std::move(help));
    case Common::GRID:
      return {{"--grid"}, "N",
              [&o](const std::string& name, const std::string& text) {
                o.grid = grid_cells(name, text);
              },
              std::move(help)};
    case Common::VIEW:
      return {{"--view"}, "AXIS",
              [&o](const std::string& name, const std::string& text) {
                o.view = axis_of(name, text);
              },
              std::move(help)};
    case Common::LOCK_BORDER:
      return switch_option({"--lock-border"}, o.lock_border, std::move(help));
    case Common::QUIET:
      return switch_option({"-q", "--quiet"}, o.quiet, std::move(help));
    case Common::HELP:
      return switch_option({"-h", "--help"}, o.help, std::move(help));
  }
  assert(false);
  return {};
}

void parse_options(const std::vector<Option>& table, int argc, const char* const* argv,
                   CommonOptions& options) {
  std::vector<std::optional<std::string>> given(table.size());  // the value each option had
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      take_input(options.input, arg);
      continue;
    }
    std::size_t k = 0;
    while (k < table.size() &&
           std::find(table[k].names.begin(), table[k].names.end(), arg) == table[k].names.end()) {
      ++k;
    }
    if (k == table.size()) throw UsageError(absl::StrCat("unknown option ", escape(arg)));
    const Option& option = table[k];
    std::string value;
    if (option.value != nullptr) {
      if (i + 1 >= argc) throw UsageError(absl::StrCat(arg, " needs a value"));
      value = argv[++i];
    }
    if (given[k]) {
      throw UsageError(option.value == nullptr
                           ? absl::StrCat(arg, " is given twice")
                           : absl::StrCat(arg, " is given twice: '", escape(*given[k]),
                                          "', then '", escape(value), "'"));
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
    names.resize(std::max(names.size() + 1, NAME_COLUMN), ' ');
    const std::string indent(NAME_COLUMN, ' ');
    bool first = true;
    for (absl::string_view line : absl::StrSplit(option.help, '\n')) {
      absl::StrAppend(&text, first ? names : indent, line, "\n");
      first = false;
    }
  }
  return text;
}

void check_one_target(const CommonOptions& options) {
  if ((options.ratio ? 1 : 0) + (options.vertices ? 1 : 0) + (options.triangles ? 1 : 0) > 1) {
    throw UsageError("--ratio, --vertices and --triangles exclude one another");
  }
}

}  // namespace example_support
