// The error of a bad input: a file that is missing or malformed, or whose content does not fit.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace decimate {

// Thrown for bad input; `what()` is one line that names the file, and the line when there is one.
class InputError : public std::runtime_error {
 public:
  // Makes "path: message".
  InputError(const std::string& path, const std::string& message)
      : std::runtime_error(path + ": " + message) {}
  // Makes "path:line: message".
  InputError(const std::string& path, std::size_t line, const std::string& message)
      : std::runtime_error(path + ":" + std::to_string(line) + ": " + message) {}
};

}  // namespace decimate
