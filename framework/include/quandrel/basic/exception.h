// Root of the framework's exception hierarchy: a `std::runtime_error` carrying a message.
#pragma once

#include <stdexcept>
#include <string>

#include "quandrel/basic/export.h"

namespace vorel {

class QUANDREL_BASIC_EXPORT QuandrelException : public std::runtime_error {
 public:
  // Builds the exception with `message` as the text returned by `what()`.
  explicit QuandrelException(const std::string& message);
  explicit QuandrelException(const char* message);

  QuandrelException(const QuandrelException& other);
  QuandrelException(QuandrelException&& other) noexcept;
  QuandrelException& operator=(const QuandrelException& other);
  QuandrelException& operator=(QuandrelException&& other) noexcept;
  ~QuandrelException() override;
};

}  // namespace vorel
