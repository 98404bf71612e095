// Option values are taken whole: a number is decimal, a count that does not fit is refused, an
// empty value is no value; an option table applies each option once and refuses, one message
// each, what it does not list, a missing value and a repeated option; and the decimation program,
// which reads its options through them, refuses such values before any work and warns of every
// attribute its output format drops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_options.h"
#include "fixtures.h"
#include "option_values.h"
#include "program_run.h"

namespace example_support {
namespace {

// Wraps the parsers as functions returning double, so that one table can hold text for all of
// them. A refused text must throw UsageError, and its value column is then unused.
TEST(OptionValues, TakeOnlyWholeDecimalValuesInRange) {
  using Parse = std::function<double(const std::string&)>;
  const Parse ratio = [](const std::string& text) {
    return number_in("--ratio", text, 0.0, 1.0, "a number from 0 to 1");
  };
  const Parse count = [](const std::string& text) {
    // A double holds integers up to 2^53 exactly, so the largest accepted count, 4294967295,
    // compares without rounding.
    return static_cast<double>(count_of("--vertices", text, "a vertex count"));
  };
  const Parse integer = [](const std::string& text) {
    return integer_in("--iterations", text, -5, 5, "a count from -5 to 5");
  };
  // The length stands in for the name, so "x" gives 1.
  const Parse file = [](const std::string& text) { return file_name("-o", text).size(); };
  struct Case {
    const char* text;
    // Refers to one of the parsers above, which therefore have to be declared before the table and
    // outlive it.
    const Parse& parse;
    bool taken;
    double value;
  };
  // The large numbers probe overflow. 4294967296 is 2^32, one past the largest count, and
  // 18446744073709551616 is 2^64, which does not fit in 64 bits either. 4294967301 is 2^32 + 5:
  // cut to 32 bits it would become 5 and wrongly pass the range from -5 to 5.
  const Case cases[] = {
      {"0.5", ratio, true, 0.5},
      {".5", ratio, true, 0.5},
      {"5e-1", ratio, true, 0.5},
      {"1.", ratio, true, 1.0},
      {"0x0.8p0", ratio, false, 0},
      {"", ratio, false, 0},
      {" 0.5", ratio, false, 0},
      {"0.5 ", ratio, false, 0},
      {"nan", ratio, false, 0},
      {"1.5", ratio, false, 0},
      {".", ratio, false, 0},
      {"1e", ratio, false, 0},
      {"4294967295", count, true, 4294967295.0},
      {"0", count, true, 0},
      {"4294967296", count, false, 0},
      {"18446744073709551615", count, false, 0},
      {"18446744073709551616", count, false, 0},
      {"-1", count, false, 0},
      {"+1", count, false, 0},
      {"0x10", count, false, 0},
      {"", count, false, 0},
      {"-5", integer, true, -5},
      {"5", integer, true, 5},
      {"-6", integer, false, 0},
      {"4294967301", integer, false, 0},
      {"-", integer, false, 0},
      {"", integer, false, 0},
      {"x", file, true, 1},
      {"", file, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.taken) {
      EXPECT_EQ(c.parse(c.text), c.value);
    } else {
      EXPECT_THROW(c.parse(c.text), UsageError);
    }
  }
  std::string input;
  // An input named without an option goes through a different function, which must refuse an empty
  // name as well.
  EXPECT_THROW(take_input(input, ""), UsageError);
}

// A program's options beside the shared ones.
struct TableOptions : CommonOptions {
  int count = 0;
  bool fast = false;
};

// The entries write into o, so it must outlive the table and be the same object that is handed to
// parse_options. A null value name marks an option that takes no value, and a newline in a
// description starts a new line in the help.
std::vector<Option> table_of(TableOptions& o) {
  return {common_option(Common::OUTPUT, o, "write the mesh"),
          common_option(Common::MAP, o),
          common_option(Common::RATIO, o),
          common_option(Common::QUIET, o),
          {{"-f", "--fast"}, nullptr, setting(o.fast), "hurry"},
          {{"--count"}, "N",
           setting(o.count, 0, 9, "a digit"),
           "count up to N\nand stop"}};
}

// Runs whole command lines through the table and compares the full message, so a change of wording
// in the parser has to be made here too.
TEST(OptionTable, AppliesEachOptionOnceAndRefusesWhatItDoesNotList) {
  // A word after an option that takes a value is that value even when it starts with a dash: "-"
  // goes to --map, and "-1" reaches --ratio to be refused by its range. Two spellings of one
  // option count as the same option, and the message uses the later spelling, so --output followed
  // by -o complains of -o.
  const struct {
    std::vector<std::string> args;
    const char* error;  // none: taken
  } cases[] = {
      {{"in.obj", "-o", "out.obj", "--map", "-", "-f", "--count", "7", "-q"}, nullptr},
      {{"--ratio", "-1"}, "--ratio takes a number from 0 to 1, not '-1'"},
      {{"--fast", "--quick"}, "unknown option --quick"},
      {{"--count"}, "--count needs a value"},
      {{"-o", "a.obj", "-o", "b.obj"}, "-o is given twice: 'a.obj', then 'b.obj'"},
      {{"--output", "a.obj", "-o", "b.obj"}, "-o is given twice: 'a.obj', then 'b.obj'"},
      {{"-f", "--fast"}, "--fast is given twice"},
      {{"--count", "1", "--count", "1"}, "--count is given twice: '1', then '1'"},
      {{"in.obj", "-"}, "more than one input: in.obj and -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<const char*> argv = {"program"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    // Fresh options for each case, so that a value from one cannot look like a result of the next.
    TableOptions options;
    if (c.error == nullptr) {
      parse_options(table_of(options), static_cast<int>(argv.size()), argv.data(), options);
      EXPECT_EQ(options.input, "in.obj");
      EXPECT_EQ(options.output, "out.obj");
      EXPECT_EQ(options.map, "-");
      EXPECT_TRUE(options.fast && options.quiet);
      EXPECT_EQ(options.count, 7);
      // Options absent from the command line must keep their unset state.
      EXPECT_FALSE(options.ratio || options.help || options.lock_border);
      continue;
    }
    try {
      parse_options(table_of(options), static_cast<int>(argv.size()), argv.data(), options);
      // Reached only when nothing was thrown, so a command line accepted by mistake fails the
      // test.
      ADD_FAILURE() << "taken";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
  TableOptions options;
  // Help follows the order of the table. Descriptions start after 25 characters, and continued
  // lines are indented by the same 25 spaces.
  EXPECT_EQ(options_help(table_of(options)),
            "  -o, --output FILE      write the mesh\n"
            "  --map FILE             write the vertex map: line i holds the output index of the "
            "file's vertex\n"
            "                         i, the vertex it was merged into, or -1 when it was removed\n"
            "  --ratio R              keep this fraction of the vertices in faces (default 0.1)\n"
            "  -q, --quiet            no progress on standard error\n"
            "  -f, --fast             hurry\n"
            "  --count N              count up to N\n"
            "                         and stop\n");
}

using example_fixtures::temp_path;

// Discards standard output and replaces err with this run's messages. run_program adds the program
// name and --quiet, so cases list just their own arguments.
int run(std::vector<std::string> args, std::string& err) {
  return example_fixtures::run_program(decimate::run_command_line, std::move(args), nullptr, &err);
}

// Checks the refusals through the real entry point: exit code 2 and the message somewhere in the
// error output, which may hold other text around it.
TEST(OptionValues, TheDecimationProgramRefusesWhatIsNoValue) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--constraints", ""}, "--constraints takes a file name, not ''"},
      {{"-o", ""}, "-o takes a file name, not ''"},
      {{"--map", ""}, "--map takes a file name, not ''"},
      {{"--svg", ""}, "--svg takes a file name, not ''"},
      {{"--vertices", "18446744073709551615"},
       "--vertices takes a vertex count up to 4294967295, not '18446744073709551615'"},
      {{"--ratio", "0x0.8p0"}, "--ratio takes a number from 0 to 1, not '0x0.8p0'"},
      {{""}, "the input's file name is empty"},
      {{"-o", "a.obj", "--grid", "4", "--output", "b.obj"}, "--output is given twice"},
      {{"--edge-length", "1"}, "unknown option --edge-length"},
      {{"--lock-border", "--lock-border"}, "--lock-border is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::string err;
    EXPECT_EQ(run(c.args, err), 2);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

TEST(OptionValues, AnOutputFormatThatDropsAnAttributeSaysSo) {
  // A square of two triangles with a colour and texture coordinates at every corner.
  const std::string input = temp_path("square.obj");
  // The three numbers after a position are its colour, and the second index of a face corner picks
  // its texture coordinates. The stream closes with this statement, so the program reads a
  // complete file.
  std::ofstream(input) << "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 0 1 0 1 1 1\n"
                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
  const struct {
    const char* output;
    std::vector<std::string> dropped;
  } cases[] = {
      {"out.stl", {"STL holds no vertex colours", "STL holds no texture coordinates"}},
      {"out.off", {}},
      {"out.obj", {}},
      {"out.ply", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string output = temp_path(c.output);
    std::string err;
    // Code 2 is what the refused command lines above return, so this asserts just that the options
    // were accepted.
    EXPECT_NE(run({input, "--ratio", "1", "-o", output}, err), 2) << err;
    for (const std::string& warning : c.dropped) {
      EXPECT_NE(err.find(output + ": " + warning), std::string::npos) << err;
    }
    if (c.dropped.empty()) {
      // Formats with an empty list must produce no warning of any kind.
      EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    }
    // Removes the output before the next case; a failed removal is ignored.
    unlink(output.c_str());
  }
  unlink(input.c_str());
}

}  // namespace
}  // namespace example_support
