/*
 * Turns a path into a parsed mesh: the extension selects the format, the file is read whole into
 * memory, and the bytes go to that format's parser. The format is settled first, so an unsupported
 * name fails before the file is opened. Failures found here are thrown as `InputError` with the
 * path.
 */
#include "mesh_readers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "input_error.h"

namespace example_support {
namespace {

// Owns the descriptor and closes it on every way out of `read_file`, throws included; a copy would
// close it twice.
struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

}  // namespace

MeshFormat format_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "run.v2/mesh" has no extension,
  // "run.v2/mesh.OBJ" gives "obj".
  const std::string extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash)
          ? std::string()
          : absl::AsciiStrToLower(path.substr(dot + 1));
  if (extension == "obj") return MeshFormat::OBJ;
  if (extension == "off") return MeshFormat::OFF;
  if (extension == "ply") return MeshFormat::PLY;
  if (extension == "stl") return MeshFormat::STL;
  throw InputError(path, "unknown mesh format (expected .obj, .off, .ply or .stl)");
}

const char* name_of(MeshFormat format) {
  switch (format) {
    case MeshFormat::OBJ:
      return "OBJ";
    case MeshFormat::OFF:
      return "OFF";
    case MeshFormat::PLY:
      return "PLY";
    case MeshFormat::STL:
      return "STL";
  }
  return "";
}

FaceSet parse_mesh(absl::string_view bytes, MeshFormat format, const std::string& path,
                   const ReadProgress& progress) {
  // Refused here for all formats alike, before a parser is chosen.
  if (bytes.empty()) throw InputError(path, "the file is empty");
  switch (format) {
    case MeshFormat::OBJ:
      return parse_obj(bytes, path, progress);
    case MeshFormat::OFF:
      return parse_off(bytes, path, progress);
    case MeshFormat::PLY:
      return parse_ply(bytes, path, progress);
    case MeshFormat::STL:
      return parse_stl(bytes, path, progress);
  }
  return {};
}

std::string read_file(const std::string& path, const std::string& what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw InputError(path, absl::StrCat("cannot open the ", what, " file (", std::strerror(errno),
                                        ")"));
  }
  // Created only after the open has succeeded, so it never holds -1.
  const Closer closer{fd};
  // A directory or a device opens like a file; the first reads as an error, the second (/dev/zero)
  // never ends. A pipe is read to its end.
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    throw InputError(path, absl::StrCat("cannot read the ", what, " file (", std::strerror(errno),
                                        ")"));
  }
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    throw InputError(path, absl::StrCat("the ", what, " path names ",
                                        S_ISDIR(status.st_mode) ? "a directory" : "a device or socket",
                                        ", not a file"));
  }
  std::string bytes;
  // A pipe has no size to reserve. For a regular file the size is only a hint: the loop below
  // reads to the end whatever it says.
  if (S_ISREG(status.st_mode)) bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[1 << 16];
  while (true) {
    // A read may return fewer bytes than the buffer holds, so a short one is not the end; only 0
    // is.
    const ssize_t read = ::read(fd, buffer, sizeof buffer);
    if (read == 0) break;
    if (read < 0) {
      // A signal arrived before any byte was read, so trying again loses nothing.
      if (errno == EINTR) continue;
      throw InputError(path, absl::StrCat("cannot read the ", what, " file (",
                                          std::strerror(errno), ")"));
    }
    bytes.append(buffer, static_cast<std::size_t>(read));
  }
  return bytes;
}

FaceSet read_mesh(const std::string& path, const ReadProgress& progress) {
  const MeshFormat format = format_of(path);
  const std::string bytes = read_file(path, "mesh");
  return parse_mesh(bytes, format, path, progress);
}

}  // namespace example_support
