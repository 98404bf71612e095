/*
 * Moves triangle meshes between files and `Mesh`, choosing the format by the extension. Reading
 * runs in three steps: a scan for the format walks the file and collects the vertex and face
 * counts it declares, OpenMesh opens the same path again and builds the mesh, and the two sets of
 * counts are compared to find split polygons and dropped faces. The text scans pull lines from a
 * reader whose line number ends up in the error. The words they work on are views into that
 * reader's current line, so they must be used before the next line is read.
 */
#include "mesh_io.h"

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "input_error.h"

namespace decimate {
namespace {

enum class Format { OBJ, OFF, PLY, STL };

// Looks at what follows the last dot, in lower case, so `a.b.OBJ` is OBJ. A path without a dot
// gives an empty extension and ends in the same exception as an unknown one.
Format format_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::string extension =
      dot == std::string::npos ? std::string() : absl::AsciiStrToLower(path.substr(dot + 1));
  if (extension == "obj") return Format::OBJ;
  if (extension == "off") return Format::OFF;
  if (extension == "ply") return Format::PLY;
  if (extension == "stl") return Format::STL;
  throw InputError(path, "unknown mesh format (expected .obj, .off, .ply or .stl)");
}

const char* name_of(Format format) {
  switch (format) {
    case Format::OBJ:
      return "OBJ";
    case Format::OFF:
      return "OFF";
    case Format::PLY:
      return "PLY";
    case Format::STL:
      return "STL";
  }
  return "";
}

// What a file declares, as far as a scan could tell.
struct Declared {
  std::size_t vertices = 0;
  std::size_t faces = 0;
};

using Words = std::vector<absl::string_view>;

// Returns views into `text`, not copies: they go stale when the `Lines` behind them reads on. `\r`
// counts as a separator because `std::getline` leaves it at the end of the lines of a CRLF file,
// where it would cling to the last number.
Words split_words(absl::string_view text) {
  return absl::StrSplit(text, absl::ByAnyChar(" \t\r"), absl::SkipEmpty());
}

std::string corners_message(std::size_t corners) {
  if (corners > 3) {
    return absl::StrCat("a face with ", corners, " corners: only triangle meshes can be decimated");
  }
  return absl::StrCat("a face needs three corners, found ", corners);
}

// Reads a file line by line, numbering the lines from 1.
class Lines {
 public:
  explicit Lines(const std::string& path) : path_(path), in_(path) {}
  bool next() {
    // At the end of the file the number stays at the last line read, so an error about a missing
    // line points there.
    if (!std::getline(in_, text_)) return false;
    ++number_;
    return true;
  }
  absl::string_view text() const { return text_; }
  std::size_t number() const { return number_; }
  [[noreturn]] void fail(const std::string& message) const {
    throw InputError(path_, number_, message);
  }

 private:
  const std::string& path_;
  std::ifstream in_;
  std::string text_;
  std::size_t number_ = 0;
};

// `first` is 1 in OBJ, after the `v`, and 0 in OFF and PLY. Words after the third coordinate, such
// as a colour, are let through.
void require_coordinates(const Lines& lines, const Words& words, std::size_t first) {
  if (words.size() < first + 3) lines.fail("a vertex needs three coordinates");
  for (std::size_t i = first; i < first + 3; ++i) {
    float value = 0.0f;
    if (!absl::SimpleAtof(words[i], &value)) {
      lines.fail(absl::StrCat("'", words[i], "' is not a coordinate"));
    }
  }
}

// Returns the 0-based vertex of a face corner in the range [0, vertex_count).
std::size_t parse_corner(const Lines& lines, absl::string_view word, std::size_t vertex_count) {
  std::int64_t value = 0;
  if (!absl::SimpleAtoi(word, &value) || value < 0) {
    lines.fail(absl::StrCat("'", word, "' is not a vertex index"));
  }
  if (static_cast<std::uint64_t>(value) >= vertex_count) {
    lines.fail(absl::StrCat("vertex ", value, " is out of range (the file has ", vertex_count,
                            " vertices)"));
  }
  return static_cast<std::size_t>(value);
}

Declared scan_obj(const std::string& path) {
  Lines lines(path);
  Declared declared;
  // A positive reference may only be checked once every vertex is known.
  std::size_t highest = 0, highest_line = 0;
  while (lines.next()) {
    const Words words = split_words(lines.text());
    if (words.empty()) continue;
    if (words[0] == "v") {
      require_coordinates(lines, words, 1);
      ++declared.vertices;
    } else if (words[0] == "f") {
      if (words.size() != 4) lines.fail(corners_message(words.size() - 1));
      for (std::size_t i = 1; i < words.size(); ++i) {
        const absl::string_view reference = words[i].substr(0, words[i].find('/'));
        std::int64_t value = 0;
        if (!absl::SimpleAtoi(reference, &value) || value == 0) {
          lines.fail(absl::StrCat("'", words[i], "' is not a vertex reference"));
        }
        // A negative reference counts back from the last vertex read so far, so it can be checked
        // at once: after 5 vertices, -5 is the first one and -6 is out of range.
        if (value < 0) {
          if (static_cast<std::uint64_t>(-value) > declared.vertices) {
            lines.fail(absl::StrCat("vertex reference ", value, " is out of range"));
          }
        } else if (static_cast<std::size_t>(value) > highest) {
          highest = static_cast<std::size_t>(value);
          highest_line = lines.number();
        }
      }
      ++declared.faces;
    }
  }
  if (highest > declared.vertices) {
    throw InputError(path, highest_line,
                     absl::StrCat("vertex ", highest, " is out of range (the file has ",
                                  declared.vertices, " vertices)"));
  }
  return declared;
}

// Returns the words of the next line that holds anything but a comment, or nothing at the end.
std::optional<Words> next_content(Lines& lines) {
  while (lines.next()) {
    absl::string_view text = lines.text();
    text = text.substr(0, text.find('#'));
    Words words = split_words(text);
    if (!words.empty()) return words;
  }
  return std::nullopt;
}

std::optional<Declared> scan_off(const std::string& path) {
  Lines lines(path);
  std::optional<Words> words = next_content(lines);
  if (!words || !absl::EndsWith((*words)[0], "OFF")) lines.fail("expected an OFF header");
  // A binary body has no lines to scan; returning nothing also turns off the count comparisons in
  // `read_mesh_file`.
  if (absl::StrContains(lines.text(), "BINARY")) return std::nullopt;
  // The counts may follow on the header line, as in `OFF 8 12 0`, or stand on the next line with
  // content. The third one, the edges, isn't looked at.
  Words counts(words->begin() + 1, words->end());
  if (counts.empty()) {
    words = next_content(lines);
    if (!words) lines.fail("the vertex and face counts are missing");
    counts = *words;
  }
  Declared declared;
  if (counts.size() < 2 || !absl::SimpleAtoi(counts[0], &declared.vertices) ||
      !absl::SimpleAtoi(counts[1], &declared.faces)) {
    lines.fail("expected the vertex and face counts");
  }
  for (std::size_t i = 0; i < declared.vertices; ++i) {
    words = next_content(lines);
    if (!words) {
      lines.fail(absl::StrCat("the file ends after ", i, " of ", declared.vertices, " vertices"));
    }
    require_coordinates(lines, *words, 0);
  }
  for (std::size_t i = 0; i < declared.faces; ++i) {
    words = next_content(lines);
    if (!words) {
      lines.fail(absl::StrCat("the file ends after ", i, " of ", declared.faces, " faces"));
    }
    std::size_t corners = 0;
    if (!absl::SimpleAtoi((*words)[0], &corners)) lines.fail("expected the corner count of a face");
    if (corners != 3) lines.fail(corners_message(corners));
    if (words->size() < 4) lines.fail("a face lists fewer corners than it declares");
    for (std::size_t c = 1; c <= 3; ++c) parse_corner(lines, (*words)[c], declared.vertices);
  }
  return declared;
}

Declared scan_ply(const std::string& path) {
  Lines lines(path);
  if (!lines.next() || absl::StripAsciiWhitespace(lines.text()) != "ply") {
    lines.fail("expected a PLY header");
  }
  struct Element {
    std::string name;
    std::size_t count;
  };
  // Kept in header order, because the body lists its elements in that order.
  std::vector<Element> elements;
  bool ascii = false, ended = false;
  while (!ended && lines.next()) {
    const Words words = split_words(lines.text());
    if (words.empty()) continue;
    if (words[0] == "format" && words.size() >= 2) {
      ascii = words[1] == "ascii";
    } else if (words[0] == "element") {
      Element element{words.size() >= 2 ? std::string(words[1]) : std::string(), 0};
      if (words.size() != 3 || !absl::SimpleAtoi(words[2], &element.count)) {
        lines.fail("malformed element line");
      }
      elements.push_back(element);
    } else if (words[0] == "end_header") {
      ended = true;
    }
  }
  if (!ended) lines.fail("the header has no end_header");
  Declared declared;
  // Both counts are set before the body is walked, so face corners can be checked even when the
  // faces come before the vertices.
  for (const Element& element : elements) {
    if (element.name == "vertex") declared.vertices = element.count;
    if (element.name == "face") declared.faces = element.count;
  }
  // Without a `format ascii` line the body is taken for binary, and the header's counts are all
  // there is to compare later.
  if (!ascii) return declared;
  for (const Element& element : elements) {
    // Takes one line with content per element. Lines of other elements, such as edges, aren't
    // examined but have to be consumed, or the elements after them would be read from the wrong
    // lines.
    for (std::size_t i = 0; i < element.count; ++i) {
      std::optional<Words> words = next_content(lines);
      if (!words) {
        lines.fail(absl::StrCat("the file ends after ", i, " of ", element.count, " elements '",
                                element.name, "'"));
      }
      if (element.name == "vertex") {
        require_coordinates(lines, *words, 0);
      } else if (element.name == "face") {
        std::size_t corners = 0;
        if (!absl::SimpleAtoi((*words)[0], &corners)) {
          lines.fail("expected the corner count of a face");
        }
        if (corners != 3) lines.fail(corners_message(corners));
        if (words->size() < 4) lines.fail("a face lists fewer corners than it declares");
        for (std::size_t c = 1; c <= 3; ++c) parse_corner(lines, (*words)[c], declared.vertices);
      }
    }
  }
  return declared;
}

// OpenMesh takes a file that is not text for binary STL, whatever its size.
void check_stl(const std::string& path) {
  // A binary STL file is an 80-byte header, a 4-byte triangle count and 50 bytes per triangle: 300
  // triangles make 84 + 15000 = 15084 bytes.
  std::ifstream in(path, std::ios::binary);
  char header[84] = {};
  in.read(header, sizeof header);
  const std::streamsize read = in.gcount();
  if (read >= 5 && absl::string_view(header, 5) == "solid") return;  // text
  // After a read cut short by the end of the file the stream has failed and `tellg` gives -1, so
  // `size` means nothing then; the test of `read < 84` below covers that case.
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(in.tellg());
  std::uint32_t triangles = 0;
  // Puts the little-endian count together byte by byte, whatever the host's byte order: 2C 01 00
  // 00 gives 44 + 256 = 300. The cast to `unsigned char` keeps bytes from 80 (hex) up from being
  // sign-extended.
  for (int i = 0; i < 4; ++i)
    triangles |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[80 + i])) << (8 * i);
  if (read < 84 || size != 84 + 50 * static_cast<std::uint64_t>(triangles)) {
    throw InputError(
        path, "not an STL file (neither text nor binary of the size its triangle count gives)");
  }
}

// Silences OpenMesh's own messages for the lifetime of the object: the program reports instead.
class QuietOpenMesh {
 public:
  QuietOpenMesh() {
    omerr().disable();
    omlog().disable();
  }
  // Runs also when an exception leaves the scope. It turns both streams on without regard to how
  // they stood before.
  ~QuietOpenMesh() {
    omerr().enable();
    omlog().enable();
  }
};

}  // namespace

void check_mesh_extension(const std::string& path) { format_of(path); }

InputMesh read_mesh_file(const std::string& path) {
  const Format format = format_of(path);
  if (!std::ifstream(path)) throw InputError(path, "cannot open the mesh file");
  std::optional<Declared> declared;
  switch (format) {
    case Format::OBJ:
      declared = scan_obj(path);
      break;
    case Format::OFF:
      declared = scan_off(path);
      break;
    case Format::PLY:
      declared = scan_ply(path);
      break;
    case Format::STL:
      check_stl(path);
      break;
  }

  InputMesh input;
  {
    QuietOpenMesh quiet;
    OpenMesh::IO::Options options;
    if (!OpenMesh::IO::read_mesh(input.mesh, path, options)) {
      throw InputError(path, absl::StrCat("not a readable ", name_of(format), " file"));
    }
  }
  Mesh& mesh = input.mesh;
  // OpenMesh splits a face of n corners into n - 2 triangles, so more faces than declared mean
  // polygons: 10 faces with one quad among them come back as 11. The text scans have refused these
  // already; this catches them in binary PLY.
  if (declared && mesh.n_faces() > declared->faces) {
    throw InputError(path,
                     "faces with more than three corners: only triangle meshes can be decimated");
  }
  if (mesh.n_faces() == 0) throw InputError(path, "the mesh has no triangles");
  if (declared && mesh.n_faces() < declared->faces) {
    input.warnings.push_back(absl::StrCat(path, ": ", declared->faces - mesh.n_faces(), " of ",
                                          declared->faces,
                                          " faces were left out: they would make the mesh "
                                          "non-manifold"));
  }
  if (declared && mesh.n_vertices() != declared->vertices) {
    input.warnings.push_back(
        absl::StrCat(path, ": ", mesh.n_vertices(), " vertices were read where the file has ",
                     declared->vertices, ": vertex numbers may differ from the file's"));
  }
  return input;
}

void write_mesh_file(const Mesh& mesh, const std::string& path) {
  const Format format = format_of(path);
  OpenMesh::IO::Options options;
  if (format == Format::PLY || format == Format::STL) options += OpenMesh::IO::Options::Binary;
  QuietOpenMesh quiet;
  // `max_digits10` is 9 for `float`, enough for the coordinates of a text format to read back as
  // the same values.
  if (!OpenMesh::IO::write_mesh(mesh, path, options, std::numeric_limits<float>::max_digits10)) {
    throw std::runtime_error(path + ": cannot write the mesh");
  }
}

}  // namespace decimate
