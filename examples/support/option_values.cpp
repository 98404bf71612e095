#include "option_values.h"

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "input_error.h"
#include "program_run.h"

namespace example_support {

void bad_value(const std::string& option, const char* what, const std::string& text) {
  throw UsageError(absl::StrCat(option, " takes ", what, ", not '", escape(text), "'"));
}

double number_in(const std::string& option, const std::string& text, double low, double high,
                 const char* what) {
  double value = 0.0;
  if (!absl::SimpleAtod(text, &value) || !(value >= low && value <= high)) {
    bad_value(option, what, text);
  }
  return value;
}

int integer_in(const std::string& option, const std::string& text, int low, int high,
               const char* what) {
  int value = 0;
  if (!absl::SimpleAtoi(text, &value) || value < low || value > high) {
    bad_value(option, what, text);
  }
  return value;
}

std::size_t count_of(const std::string& option, const std::string& text, const char* what) {
  std::size_t n = 0;
  if (text.empty() || text[0] == '-' || !absl::SimpleAtoi(text, &n)) bad_value(option, what, text);
  return n;
}

int grid_cells(const std::string& option, const std::string& text) {
  const char* const what = "an even cell count from 2 to 4000";
  const int cells = integer_in(option, text, 2, 4000, what);
  if (cells % 2 != 0) bad_value(option, what, text);
  return cells;
}

int axis_of(const std::string& option, const std::string& text) {
  if (text != "x" && text != "y" && text != "z") bad_value(option, "x, y or z", text);
  return text[0] - 'x';
}

void take_input(std::string& input, const std::string& arg) {
  if (!input.empty()) {
    throw UsageError(absl::StrCat("more than one input: ", escape(input), " and ", escape(arg)));
  }
  input = arg;
}

}  // namespace example_support
