// The error of a bad input file, and the escaping that keeps its bytes out of the terminal.
//
// Every message names the file and where in it the fault is: the line (from 1) in a text file, the
// byte offset (from 0) in a binary one. Bytes quoted from the file pass through `escape` first, so
// a message never carries control characters or broken UTF-8 to the user's terminal.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include "absl/strings/string_view.h"

namespace example_support {

// Thrown for bad input; `what()` is one line.
class InputError : public std::runtime_error {
 public:
  // Makes "path: message".
  InputError(const std::string& path, const std::string& message)
      : std::runtime_error(path + ": " + message) {}
  // Makes "path:line: message".
  InputError(const std::string& path, std::size_t line, const std::string& message)
      : std::runtime_error(path + ":" + std::to_string(line) + ": " + message) {}
};

// Makes the error "path: byte offset: message" for a binary file.
InputError binary_error(const std::string& path, std::size_t offset, const std::string& message);

// Returns `bytes` with every byte outside printable ASCII, and the backslash, written as \xNN, cut
// after `limit` bytes with "..." appended.
std::string escape(absl::string_view bytes, std::size_t limit = 40);

}  // namespace example_support
