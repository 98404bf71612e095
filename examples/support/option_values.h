// The values of the example programs' options: file names, numbers in a range, counts, an axis,
// and the one input. Each parser takes the option's name and its text as the command line gave
// them and throws `UsageError` "OPTION takes WHAT, not 'TEXT'" unless the whole text is such a
// value: numbers are decimal (no hexadecimal, no "inf", no spaces), a count that does not fit is
// refused rather than wrapped, and an empty text is no value. What the program does with the
// value, and which options it has, stay with the program.
#pragma once

#include <cstddef>
#include <string>

namespace example_support {

// Throws `UsageError` saying that `option` takes `what`, not `text` (escaped).
[[noreturn]] void bad_value(const std::string& option, const char* what, const std::string& text);

// Returns `text`, a file name; throws when it is empty.
std::string file_name(const std::string& option, const std::string& text);

// Returns the decimal number `text` when it is in [low, high]; throws naming `what` otherwise.
double number_in(const std::string& option, const std::string& text, double low, double high,
                 const char* what);

// Returns the integer `text` when it is in [low, high]; throws naming `what` otherwise.
int integer_in(const std::string& option, const std::string& text, int low, int high,
               const char* what);

// Returns the count `text`, decimal digits with no sign, up to MAX_COUNT; throws naming `what` and
// the bound otherwise.
std::size_t count_of(const std::string& option, const std::string& text, const char* what);

// The largest count an option takes: a mesh of the programs has no more vertices or triangles
// than 32-bit indices number, and a target beyond that means nothing more than the mesh's size.
constexpr std::size_t MAX_COUNT = 4294967295u;

// Returns the even cell count from 2 to 4000 of a generated grid.
int grid_cells(const std::string& option, const std::string& text);

// Returns the axis `text` names: 0, 1 or 2 for x, y or z.
int axis_of(const std::string& option, const std::string& text);

// Makes `arg` the program's one input. Throws `UsageError` when `input` names one already or
// `arg` is empty.
void take_input(std::string& input, const std::string& arg);

}  // namespace example_support
