// Strict readers of OBJ, OFF, PLY (ASCII and binary) and STL (ASCII and binary) files.
//
// Each reader parses the file's bytes once into a `FaceSet` and refuses anything it cannot read
// exactly, with an `InputError` that names the file and the line (or, in binary data, the byte
// offset): a malformed or truncated entry, a coordinate that is not a finite number, a vertex index
// out of range in any encoding, a count that the file's size cannot hold (checked before anything
// is allocated for it), a file with no face. Quoted input bytes are escaped. A UTF-8 byte order
// mark at the start of a text file is skipped. What the readers keep: positions, faces, and the
// per-vertex colours and texture coordinates the file gives; normals are noted, not kept; other
// properties are read past.
#pragma once

#include <functional>
#include <string>
#include "absl/strings/string_view.h"

#include "face_set.h"

namespace example_support {

// Told how many of the file's bytes are parsed, now and then; `total` is the file size.
using ReadProgress = std::function<void(std::size_t done, std::size_t total)>;

// The mesh formats, chosen by the file name's extension.
enum class MeshFormat { OBJ, OFF, PLY, STL };

// Returns the format of `path` by its extension (any case). Throws `InputError` naming the file for
// any other extension.
MeshFormat format_of(const std::string& path);

// Returns the name of `format` in capitals ("OBJ").
const char* name_of(MeshFormat format);

// Parses `bytes`, the contents of a file named `path` in `format`. Throws `InputError`.
FaceSet parse_mesh(absl::string_view bytes, MeshFormat format, const std::string& path,
                   const ReadProgress& progress = nullptr);

// The single-format parsers behind `parse_mesh`, for the fuzzers.
FaceSet parse_obj(absl::string_view bytes, const std::string& path, const ReadProgress& progress);
FaceSet parse_off(absl::string_view bytes, const std::string& path, const ReadProgress& progress);
FaceSet parse_ply(absl::string_view bytes, const std::string& path, const ReadProgress& progress);
FaceSet parse_stl(absl::string_view bytes, const std::string& path, const ReadProgress& progress);

// Reads the file at `path` whole and parses it by its extension. Throws `InputError` when the file
// can't be opened or read, and as `parse_mesh`.
FaceSet read_mesh(const std::string& path, const ReadProgress& progress = nullptr);

// Returns the contents of the file at `path`, a regular file or a pipe. Throws `InputError`
// ("cannot open the mesh file" with `what` for "mesh") when it can't be opened or read, or names a
// directory or a device.
std::string read_file(const std::string& path, const std::string& what);

}  // namespace example_support
