/*
 * The parsers match text against the decimal grammar from its front and accept it only when
 * nothing is left over, before any conversion.
 */
#include "decimal_numbers.h"

#include <cmath>

#include "absl/strings/numbers.h"

namespace example_support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns the number of digits at the start of `text`.
std::size_t digits_at(absl::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  return n;
}

bool is_decimal(absl::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  std::size_t digits = digits_at(text);
  text.remove_prefix(digits);
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    const std::size_t fraction = digits_at(text);
    text.remove_prefix(fraction);
    digits += fraction;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+"
  // fail.
  if (digits == 0) return false;
  if (text.empty()) return true;
  if (text[0] != 'e' && text[0] != 'E') return false;
  text.remove_prefix(1);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  const std::size_t exponent = digits_at(text);
  return exponent > 0 && exponent == text.size();
}

}  // namespace

bool parse_decimal(absl::string_view text, double& value) {
  // The order matters: a failing SimpleAtod leaves its output unspecified, so refused text must
  // not reach it.
  return is_decimal(text) && absl::SimpleAtod(text, &value);
}

const char* not_decimal(absl::string_view text) {
  double value = 0.0;
  if (!absl::SimpleAtod(text, &value)) return "is not a number";
  return std::isfinite(value) ? "is not a decimal number" : "is not a finite number";
}

bool parse_digits(absl::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || digits_at(text) != text.size()) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests number * 10 + digit > max without overflowing. With max 255 and number 25, digit 5
    // gives 250 / 10 = 25 and passes, digit 6 gives 249 / 10 = 24 and fails. Testing digit > max
    // first keeps max - digit from wrapping.
    if (digit > max || number > (max - digit) / 10) return false;
    number = number * 10 + digit;
  }
  value = number;
  return true;
}

}  // namespace example_support
