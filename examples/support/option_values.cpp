/*
 * Checks option texts and converts them to values. A parser that rejects its text leaves through
 * `bad_value`, which throws, so the code after such a call can rely on the check. `take_input`
 * throws its own messages and keeps its state in the caller's string.
 */
#include "option_values.h"

#include <cstdint>

#include "absl/strings/str_cat.h"
#include "decimal_numbers.h"
#include "input_error.h"
#include "program_run.h"

namespace example_support {

void bad_value(const std::string& option, const char* what, const std::string& text) {
  throw UsageError(absl::StrCat(option, " takes ", what, ", not '", escape(text), "'"));
}

std::string file_name(const std::string& option, const std::string& text) {
  if (text.empty()) bad_value(option, "a file name", text);
  return text;
}

double number_in(const std::string& option, const std::string& text, double low, double high,
                 const char* what) {
  double value = 0.0;
  // The range test is negated as a whole so that a NaN, which fails both comparisons, would be
  // refused too.
  if (!parse_decimal(text, value) || !(value >= low && value <= high)) {
    bad_value(option, what, text);
  }
  return value;
}

int integer_in(const std::string& option, const std::string& text, int low, int high,
               const char* what) {
  const bool negative = !text.empty() && text[0] == '-';
  std::uint64_t magnitude = 0;
  // The sign is split off and the digits capped at 32 bits, so negating the magnitude in 64 bits
  // can't overflow.
  if (!parse_digits(absl::string_view(text).substr(negative ? 1 : 0), UINT32_MAX, magnitude)) {
    bad_value(option, what, text);
  }
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                      : static_cast<std::int64_t>(magnitude);
  // Compared before narrowing: 4294967295 cast to int first could pass as -1.
  if (value < low || value > high) bad_value(option, what, text);
  return static_cast<int>(value);
}

std::size_t count_of(const std::string& option, const std::string& text, const char* what) {
  std::uint64_t n = 0;
  if (!parse_digits(text, MAX_COUNT, n)) {
    // The joined text is a temporary that lives until the full expression ends, long enough for
    // `bad_value` to copy it into its message.
    bad_value(option, absl::StrCat(what, " up to ", MAX_COUNT).c_str(), text);
  }
  return static_cast<std::size_t>(n);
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

// An empty `input` means none was taken yet, so an empty `arg` must be refused or a second input
// would go unnoticed.
void take_input(std::string& input, const std::string& arg) {
  if (arg.empty()) throw UsageError("the input's file name is empty");
  if (!input.empty()) {
    throw UsageError(absl::StrCat("more than one input: ", escape(input), " and ", escape(arg)));
  }
  input = arg;
}

}  // namespace example_support
