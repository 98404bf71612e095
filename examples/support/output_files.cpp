#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "absl/strings/str_cat.h"
#include "input_error.h"

namespace example_support {
namespace {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
};

Identity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

std::string reason() { return std::strerror(errno); }

// Returns what kind of file `mode` is, for a message ("a FIFO").
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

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

// Creates a new file in `directory` for `name` to be renamed from, with the permissions a new
// file gets, and returns its descriptor (-1 with errno set when it can't). The name is '.', as
// much of `name` as leaves room, and ".partial-" with six random characters: never longer than
// the directory takes, so any name that fits has a temporary file.
int create_temporary(int directory, const std::string& name, std::string& temporary) {
  static const char SUFFIX[] = ".partial-";
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  long name_max = ::fpathconf(directory, _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::size_t fixed = 1 + (sizeof SUFFIX - 1) + 6;
  const std::size_t kept = static_cast<std::size_t>(name_max) > fixed
                               ? std::min(name.size(), static_cast<std::size_t>(name_max) - fixed)
                               : 0;
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = absl::StrCat(".", name.substr(0, kept), SUFFIX);
    for (int i = 0; i < 6; ++i) temporary += LETTERS[random() % (sizeof LETTERS - 1)];
    const int fd = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

struct OutputFiles::Impl {
  struct Output {
    std::string path, what;
    int directory = -1;     // the directory that takes the file, open
    std::string name;       // the file's name in it, after any symbolic link
    std::string temporary;  // the temporary file's name in it, until renamed or removed
    Identity place;         // the directory's identity: with `name`, which file this is
    int fd = -1;
    bool written = false;
  };
  std::vector<Identity> inputs;
  std::vector<Output> outputs;

  ~Impl() {
    for (Output& output : outputs) {
      if (output.fd >= 0) ::close(output.fd);
      if (!output.temporary.empty()) ::unlinkat(output.directory, output.temporary.c_str(), 0);
      if (output.directory >= 0) ::close(output.directory);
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
    if (::stat(input.c_str(), &status) == 0) impl_->inputs.push_back(identity_of(status));
  }
}

OutputFiles::~OutputFiles() = default;
OutputFiles::OutputFiles(OutputFiles&&) noexcept = default;
OutputFiles& OutputFiles::operator=(OutputFiles&&) noexcept = default;

void OutputFiles::add(const std::string& path, const std::string& what) {
  const auto refuse = [&](const std::string& message) {
    throw InputError(path, absl::StrCat("the ", what, " ", message));
  };
  if (path.empty()) refuse("path is empty");
  // A symbolic link is written through: the file it names is replaced, and the link stays.
  std::string target = path;
  struct stat status;
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
      refuse(absl::StrCat("path is a symbolic link that leads to no file (", reason(), ")"));
    }
    target = resolved;
  }
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists) {
    if (!S_ISREG(status.st_mode)) refuse(absl::StrCat("path is ", kind_of(status.st_mode)));
    for (const Identity& input : impl_->inputs) {
      if (input == identity_of(status)) refuse("would overwrite an input file");
    }
  }
  const std::size_t slash = target.rfind('/');
  Impl::Output output;
  output.path = path;
  output.what = what;
  output.name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (output.name.empty()) refuse("path is a directory");
  const std::string directory =
      slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  output.directory = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat place;
  if (output.directory < 0 || ::fstat(output.directory, &place) != 0) {
    const std::string why = reason();
    if (output.directory >= 0) ::close(output.directory);
    throw InputError(path, absl::StrCat("cannot create the ", what, " there (", why, ")"));
  }
  output.place = identity_of(place);
  // Outputs are told apart by their directory and name, so that two spellings of a file not made
  // yet are one file ("same.txt", "./same.txt"); a file that exists is also known by its inode.
  for (const Impl::Output& other : impl_->outputs) {
    struct stat existing;
    const bool same = (other.place == output.place && other.name == output.name) ||
                      (exists && ::fstatat(other.directory, other.name.c_str(), &existing, 0) == 0 &&
                       identity_of(existing) == identity_of(status));
    if (same) {
      ::close(output.directory);
      throw InputError(path, absl::StrCat("named for both the ", other.what, " and the ", what));
    }
  }
  output.fd = create_temporary(output.directory, output.name, output.temporary);
  if (output.fd < 0) {
    const std::string why = reason();
    ::close(output.directory);
    throw InputError(path, absl::StrCat("cannot create the ", what, " there (", why, ")"));
  }
  // A file replaced keeps its permissions; a new one gets those of any new file.
  if (exists) ::fchmod(output.fd, status.st_mode & 07777);
  impl_->outputs.push_back(std::move(output));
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
    if (::renameat(output.directory, output.temporary.c_str(), output.directory,
                   output.name.c_str()) != 0) {
      throw std::runtime_error(absl::StrCat(output.path, ": cannot put the ", output.what,
                                            " in place (", reason(), ")"));
    }
    output.temporary.clear();
  }
}

}  // namespace example_support
