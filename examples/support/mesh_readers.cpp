#include "mesh_readers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "input_error.h"

namespace example_support {

MeshFormat format_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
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
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) {
    throw InputError(path, absl::StrCat("cannot open the ", what, " file (", std::strerror(errno),
                                        ")"));
  }
  std::string bytes;
  char buffer[1 << 16];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, read);
  if (std::ferror(file.get())) {
    throw InputError(path, absl::StrCat("cannot read the ", what, " file"));
  }
  return bytes;
}

FaceSet read_mesh(const std::string& path, const ReadProgress& progress) {
  const MeshFormat format = format_of(path);
  const std::string bytes = read_file(path, "mesh");
  return parse_mesh(bytes, format, path, progress);
}

}  // namespace example_support
