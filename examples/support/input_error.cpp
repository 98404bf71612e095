/*
 * Words the position of a fault in a binary file and makes raw bytes printable for messages.
 */
#include "input_error.h"

#include "absl/strings/str_format.h"

namespace example_support {

InputError binary_error(const std::string& path, std::size_t offset, const std::string& message) {
  return InputError(path, absl::StrFormat("byte %u: %s", offset, message));
}

std::string escape(absl::string_view bytes, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative; the cast makes 0xe9 print as
    // \xe9.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      text += absl::StrFormat("\\x%02x", byte);
    }
  }
  if (bytes.size() > limit) text += "...";
  return text;
}

}  // namespace example_support
