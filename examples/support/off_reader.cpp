// OFF: a keyword '[ST][C][N]OFF' that says what each vertex line holds after its position (normal,
// colour, texture coordinates, in that order), the counts of vertices, faces and (optionally)
// edges on the same line or the next, then one vertex and one face a line: 'n i1 ... in' followed
// by an optional colour. '#' starts a comment anywhere. Colours are integers from 0 to 255 or
// numbers from 0 to 1; face colours are read past. Binary OFF and the 4D and n-dimensional forms
// are refused.
#include <algorithm>
#include <cstdint>

#include "absl/strings/strip.h"
#include "absl/strings/str_cat.h"
#include "reader_common.h"

namespace example_support {
namespace {

using internal::TextLines;
using internal::Words;

struct Header {
  bool texcoords = false, colours = false, normals = false;
  std::uint64_t vertices = 0, faces = 0;
};

Header read_header(TextLines& lines) {
  Words words = internal::next_content(lines);
  Header header;
  absl::string_view keyword = words.empty() ? absl::string_view() : words[0];
  if (absl::ConsumePrefix(&keyword, "ST")) header.texcoords = true;
  if (absl::ConsumePrefix(&keyword, "C")) header.colours = true;
  if (absl::ConsumePrefix(&keyword, "N")) header.normals = true;
  if (keyword == "4OFF" || keyword == "nOFF" || keyword == "4nOFF") {
    lines.fail("OFF in other than three dimensions is not read");
  }
  if (keyword != "OFF") lines.fail("expected an OFF header ([ST][C][N]OFF)");
  Words counts(words.begin() + 1, words.end());
  if (!counts.empty() && counts[0] == "BINARY") lines.fail("binary OFF is not read");
  if (counts.empty()) {
    counts = internal::next_content(lines);
    if (counts.empty()) lines.fail("the vertex and face counts are missing");
  }
  if (counts.size() < 2 || counts.size() > 3) {
    lines.fail("expected the vertex, face and edge counts");
  }
  header.vertices = internal::parse_count(lines, counts[0], "a vertex count");
  header.faces = internal::parse_count(lines, counts[1], "a face count");
  if (counts.size() == 3) internal::parse_count(lines, counts[2], "an edge count");
  if (header.vertices > UINT32_MAX) lines.fail("more vertices than this program can index");
  // The vertices are reserved for, so their count must fit the file: a vertex line takes at least
  // "0 0 0" and a newline. A face line takes at least a digit and a newline, so that a face with
  // too few corners is refused for what it is.
  const std::uint64_t remaining = lines.remaining();
  internal::check_fits(lines, header.vertices, 6, remaining, "vertices");
  internal::check_fits(lines, header.faces, 2,
                       remaining - std::min(remaining, header.vertices * 6), "faces");
  return header;
}

// Reads the colour of `words` at `first`, `components` values (red, green, blue and perhaps an
// alpha, which is checked and not kept), each an integer from 0 to 255 or a number from 0 to 1.
Colour read_colour(const TextLines& lines, const Words& words, std::size_t first,
                   std::size_t components) {
  Colour colour{};
  for (std::size_t i = 0; i < components; ++i) {
    const absl::string_view word = words[first + i];
    const float value = internal::parse_float(lines, word);
    const bool integer = word.find_first_of(".eE") == absl::string_view::npos;
    const float limit = integer ? 255.0f : 1.0f;
    if (value < 0.0f || value > limit) lines.fail("a colour component is out of range");
    if (i < 3) colour[i] = static_cast<std::uint8_t>(integer ? value : value * 255.0f + 0.5f);
  }
  return colour;
}

void read_vertex(const TextLines& lines, const Words& words, const Header& header,
                 FaceSet& faces) {
  const std::size_t fixed = 3 + (header.normals ? 3 : 0) + (header.texcoords ? 2 : 0);
  const std::size_t colour = words.size() - std::min(words.size(), fixed);
  if (words.size() < fixed || (header.colours ? colour != 3 && colour != 4 : colour != 0)) {
    lines.fail(absl::StrCat("a vertex line of this OFF file holds ", fixed,
                            header.colours ? " values and a colour" : " values", ", found ",
                            words.size()));
  }
  Point point;
  for (int i = 0; i < 3; ++i) point[i] = internal::parse_float(lines, words[i]);
  faces.points.push_back(point);
  std::size_t next = 3;
  if (header.normals) {
    for (int i = 0; i < 3; ++i) internal::parse_float(lines, words[next++]);
  }
  if (header.colours) {
    faces.colours.push_back(read_colour(lines, words, next, colour));
    next += colour;
  }
  if (header.texcoords) {
    faces.texcoords.push_back(
        {internal::parse_float(lines, words[next]), internal::parse_float(lines, words[next + 1])});
  }
}

void read_face(const TextLines& lines, const Words& words, FaceSet& faces) {
  const std::uint64_t count = internal::parse_count(lines, words[0], "a corner count");
  if (count < 3) lines.fail(internal::too_few_corners(count));
  if (words.size() - 1 < count) {
    lines.fail(absl::StrCat("a face of ", count, " corners lists ", words.size() - 1));
  }
  const std::size_t extra = words.size() - 1 - count;
  if (extra != 0 && extra != 1 && extra != 3 && extra != 4) {
    lines.fail(absl::StrCat("a face of ", count, " corners is followed by ", extra,
                            " values, which are no colour"));
  }
  std::vector<std::uint32_t> corners;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::uint64_t vertex = internal::parse_count(lines, words[i], "a vertex index");
    if (vertex >= faces.points.size()) {
      lines.fail(absl::StrCat("vertex ", vertex, " is out of range (the file has ",
                              faces.points.size(), " vertices)"));
    }
    corners.push_back(static_cast<std::uint32_t>(vertex));
  }
  for (std::size_t i = count + 1; i < words.size(); ++i) internal::parse_float(lines, words[i]);
  internal::add_polygon(faces, corners);
}

}  // namespace

FaceSet parse_off(absl::string_view bytes, const std::string& path, const ReadProgress& progress) {
  TextLines lines(bytes, path, progress);
  const Header header = read_header(lines);
  FaceSet faces;
  faces.has_normals = header.normals;
  faces.points.reserve(header.vertices);
  for (std::uint64_t i = 0; i < header.vertices; ++i) {
    const Words words = internal::next_content(lines);
    if (words.empty()) {
      lines.fail(absl::StrCat("the file ends after ", i, " of ", header.vertices, " vertices"));
    }
    read_vertex(lines, words, header, faces);
  }
  for (std::uint64_t i = 0; i < header.faces; ++i) {
    const Words words = internal::next_content(lines);
    if (words.empty()) {
      lines.fail(absl::StrCat("the file ends after ", i, " of ", header.faces, " faces"));
    }
    read_face(lines, words, faces);
  }
  if (!internal::next_content(lines).empty()) {
    lines.fail(absl::StrCat("more lines than the ", header.vertices, " vertices and ",
                            header.faces, " faces declared"));
  }
  internal::finish(faces, path);
  return faces;
}

}  // namespace example_support
