// Option values are taken whole: a number is decimal, a count that does not fit is refused, an
// empty value is no value; and the decimation program, which reads its options through them,
// refuses such values before any work and warns of every attribute its output format drops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "option_values.h"
#include "program_run.h"

namespace example_support {
namespace {

TEST(OptionValues, TakeOnlyWholeDecimalValuesInRange) {
  using Parse = std::function<double(const std::string&)>;
  const Parse ratio = [](const std::string& text) {
    return number_in("--ratio", text, 0.0, 1.0, "a number from 0 to 1");
  };
  const Parse count = [](const std::string& text) {
    return static_cast<double>(count_of("--vertices", text, "a vertex count"));
  };
  const Parse integer = [](const std::string& text) {
    return integer_in("--iterations", text, -5, 5, "a count from -5 to 5");
  };
  const Parse file = [](const std::string& text) { return file_name("-o", text).size(); };
  struct Case {
    const char* text;
    const Parse& parse;
    bool taken;
    double value;
  };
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
  EXPECT_THROW(take_input(input, ""), UsageError);
}

std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "options_" + std::to_string(getpid()) + "_" + name;
}

int run(std::vector<std::string> args, std::string& err) {
  args.insert(args.begin(), "modifier-common-decimate");
  args.push_back("--quiet");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out_stream, err_stream;
  const int code = decimate::run_command_line(static_cast<int>(argv.size()), argv.data(),
                                              out_stream, err_stream);
  err = err_stream.str();
  return code;
}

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
    EXPECT_NE(run({input, "--ratio", "1", "-o", output}, err), 2) << err;
    for (const std::string& warning : c.dropped) {
      EXPECT_NE(err.find(output + ": " + warning), std::string::npos) << err;
    }
    if (c.dropped.empty()) {
      EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    }
    unlink(output.c_str());
  }
  unlink(input.c_str());
}

}  // namespace
}  // namespace example_support
