#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "absl/strings/str_cat.h"
#include "input_error.h"

namespace example_support {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
};

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string reason() { return std::strerror(errno); }

// Writes all of `bytes` to `fd`, through partial writes and interruptions.
bool write_all(int fd, absl::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

struct OutputFiles::Impl {
  struct Output {
    std::string path, what, temporary;
    int fd = -1;
    bool written = false;
  };
  std::vector<Identity> inputs;
  std::vector<Output> outputs;

  ~Impl() {
    for (Output& output : outputs) {
      if (output.fd >= 0) ::close(output.fd);
      if (!output.temporary.empty()) ::unlink(output.temporary.c_str());
    }
  }

  Output& find(const std::string& path) {
    for (Output& output : outputs) {
      if (output.path == path) return output;
    }
    assert(false && "not an output");
    std::abort();
  }
};

OutputFiles::OutputFiles(std::vector<std::string> inputs) : impl_(std::make_unique<Impl>()) {
  for (const std::string& input : inputs) {
    struct stat status;
    if (::stat(input.c_str(), &status) == 0) impl_->inputs.push_back({status.st_dev, status.st_ino});
  }
}

OutputFiles::~OutputFiles() = default;
OutputFiles::OutputFiles(OutputFiles&&) noexcept = default;
OutputFiles& OutputFiles::operator=(OutputFiles&&) noexcept = default;

void OutputFiles::add(const std::string& path, const std::string& what) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) throw InputError(path, absl::StrCat("the ", what, " path is a directory"));
    for (const Identity& input : impl_->inputs) {
      if (input.device == status.st_dev && input.inode == status.st_ino) {
        throw InputError(path, absl::StrCat("the ", what, " would overwrite an input file"));
      }
    }
  }
  for (const Impl::Output& output : impl_->outputs) {
    struct stat other;
    const bool same = output.path == path ||
                      (::stat(path.c_str(), &status) == 0 && ::stat(output.path.c_str(), &other) == 0 &&
                       status.st_dev == other.st_dev && status.st_ino == other.st_ino);
    if (same) {
      throw InputError(path, absl::StrCat("named for both the ", output.what, " and the ", what));
    }
  }
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = absl::StrCat(directory_of(path), "/.", name, ".partial-XXXXXX");
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    throw InputError(path, absl::StrCat("cannot create the ", what, " there (", reason(), ")"));
  }
  // mkstemp makes the file private; the target gets the permissions a new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  impl_->outputs.push_back({path, what, temporary, fd, false});
}

void OutputFiles::write(const std::string& path, absl::string_view bytes) {
  Impl::Output& output = impl_->find(path);
  assert(!output.written && output.fd >= 0);
  const int fd = output.fd;
  output.fd = -1;
  const bool written = write_all(fd, bytes);
  const int error = errno;
  const bool synced = written && ::fsync(fd) == 0;
  const int sync_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !synced || !closed) {
    errno = !written ? error : !synced ? sync_error : errno;
    throw std::runtime_error(
        absl::StrCat(path, ": cannot write the ", output.what, " (", reason(), ")"));
  }
  output.written = true;
}

void OutputFiles::commit() {
  for (Impl::Output& output : impl_->outputs) {
    assert(output.written);
    if (::rename(output.temporary.c_str(), output.path.c_str()) != 0) {
      throw std::runtime_error(absl::StrCat(output.path, ": cannot put the ", output.what,
                                            " in place (", reason(), ")"));
    }
    output.temporary.clear();
  }
}

}  // namespace example_support
