#include "quandrel/basic/exception.h"

namespace vorel {

QuandrelException::QuandrelException(const std::string& message) : std::runtime_error(message) {}
QuandrelException::QuandrelException(const char* message) : std::runtime_error(message) {}
QuandrelException::QuandrelException(const QuandrelException& other) = default;
// std::runtime_error keeps its message in a shared, immutable string, so a "move" is the copy.
QuandrelException::QuandrelException(QuandrelException&& other) noexcept
    : std::runtime_error(other) {}
QuandrelException& QuandrelException::operator=(const QuandrelException& other) = default;
QuandrelException& QuandrelException::operator=(QuandrelException&& other) noexcept {
  std::runtime_error::operator=(other);
  return *this;
}
QuandrelException::~QuandrelException() = default;

}  // namespace vorel
