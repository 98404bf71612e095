// The numbers the example programs accept, in their files and on their command lines: decimal
// text only, taken as a whole.
//
// A parser of the C library or abseil reads more than a user means: hexadecimal ("0x10" is 16,
// "0x0.8p0" one half), "inf" and "nan", and leading spaces. These functions first check the text
// against the decimal forms and only then convert it, so "0x10" is refused wherever a number is
// expected. They say nothing about ranges beyond what the value's type can hold; the callers
// check what their values mean.
#pragma once

#include <cstdint>
#include "absl/strings/string_view.h"

namespace example_support {

// Sets `value` to the number `text` and returns true when all of `text` is a decimal number: an
// optional sign, digits with at most one decimal point among or around them (at least one digit),
// then optionally 'e' or 'E', an optional sign and digits. Returns false, `value` unchanged, for
// anything else. A value beyond double's range becomes an infinity, for the caller to refuse.
bool parse_decimal(absl::string_view text, double& value);

// Returns what `text`, refused by `parse_decimal`, is not, for a message: "is not a finite number"
// for an infinity or a NaN spelled out, "is not a decimal number" for other forms that a C parser
// would read (hexadecimal), "is not a number" otherwise.
const char* not_decimal(absl::string_view text);

// Sets `value` to the whole number `text` and returns true when `text` is one or more digits and
// no more than `max`. Returns false, `value` unchanged, for a sign, a space, an empty text or a
// larger number.
bool parse_digits(absl::string_view text, std::uint64_t max, std::uint64_t& value);

}  // namespace example_support
