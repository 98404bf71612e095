// STL, ASCII ('solid', then facets of 'outer loop', three or more 'vertex x y z', 'endloop',
// 'endfacet', then 'endsolid'; several solids may follow one another) and binary (an 80-byte
// header, a triangle count, 50 bytes a triangle). A file whose size is exactly what its count
// gives is binary even when its header starts with "solid", as many binary files' do. STL lists
// no vertices: equal positions are one vertex, numbered in the order they first appear.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "reader_common.h"

namespace example_support {
namespace {

using internal::TextLines;
using internal::Words;

// Numbers positions by first appearance; -0 and 0 are the same position.
class PositionIndex {
 public:
  explicit PositionIndex(FaceSet& faces) : faces_(faces) {}
  std::uint32_t index_of(Point point) {
    for (float& c : point) c = c == 0.0f ? 0.0f : c;
    std::array<std::uint32_t, 3> key;
    std::memcpy(key.data(), point.data(), sizeof key);
    const auto [it, added] = index_.try_emplace(key, static_cast<std::uint32_t>(faces_.points.size()));
    if (added) faces_.points.push_back(point);
    return it->second;
  }

 private:
  FaceSet& faces_;
  absl::flat_hash_map<std::array<std::uint32_t, 3>, std::uint32_t> index_;
};

bool is_binary(absl::string_view bytes) {
  if (bytes.size() < 84) return false;
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);  // little-endian machines only, as below
  return bytes.size() == 84 + 50 * static_cast<std::uint64_t>(count);
}

FaceSet parse_binary(absl::string_view bytes, const std::string& path,
                     const ReadProgress& progress) {
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);
  FaceSet faces;
  PositionIndex index(faces);
  faces.triangles.reserve(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::size_t offset = 84 + 50 * static_cast<std::size_t>(t);
    std::vector<std::uint32_t> corners;
    for (int c = 0; c < 3; ++c) {
      Point point;
      std::memcpy(point.data(), bytes.data() + offset + 12 + 12 * c, 12);
      for (float value : point) {
        if (!std::isfinite(value)) {
          throw binary_error(path, offset + 12 + 12 * c,
                             absl::StrCat("triangle ", t, ": a coordinate is not a finite number"));
        }
      }
      corners.push_back(index.index_of(point));
    }
    internal::add_polygon(faces, corners);
    if (progress && t % 65536 == 0) progress(offset, bytes.size());
  }
  return faces;
}

// Reads the line after the current one and checks that its words start with `expected`.
Words expect(TextLines& lines, absl::string_view expected, const char* what) {
  const Words words = internal::next_content(lines);
  const Words wanted = internal::split_words(expected);
  if (words.size() < wanted.size() || !std::equal(wanted.begin(), wanted.end(), words.begin())) {
    if (words.empty()) lines.fail(absl::StrCat("the file ends where ", what, " should be"));
    lines.fail(absl::StrCat("expected ", what));
  }
  return words;
}

FaceSet parse_text(absl::string_view bytes, const std::string& path,
                   const ReadProgress& progress) {
  TextLines lines(bytes, path, progress);
  FaceSet faces;
  PositionIndex index(faces);
  Words words = internal::next_content(lines);
  if (words.empty() || words[0] != "solid") {
    lines.fail("not an STL file (neither 'solid' nor a binary file of the size its count gives)");
  }
  std::vector<std::uint32_t> corners;
  while (true) {
    words = internal::next_content(lines);
    if (words.empty()) lines.fail("the file ends before 'endsolid'");
    if (words[0] == "endsolid") {
      words = internal::next_content(lines);
      if (words.empty()) break;
      if (words[0] != "solid") lines.fail("expected 'solid' or the end of the file");
      continue;
    }
    if (words[0] != "facet" || words.size() != 5 || words[1] != "normal") {
      lines.fail("expected 'facet normal nx ny nz' or 'endsolid'");
    }
    for (int c = 0; c < 3; ++c) internal::parse_float(lines, words[2 + c]);
    expect(lines, "outer loop", "'outer loop'");
    corners.clear();
    while (true) {
      words = internal::next_content(lines);
      if (words.empty()) lines.fail("the file ends inside a facet");
      if (words[0] == "endloop") break;
      if (words[0] != "vertex" || words.size() != 4) lines.fail("expected 'vertex x y z' or 'endloop'");
      Point point;
      for (int c = 0; c < 3; ++c) point[c] = internal::parse_float(lines, words[1 + c]);
      corners.push_back(index.index_of(point));
    }
    if (corners.size() < 3) lines.fail(internal::too_few_corners(corners.size()));
    internal::add_polygon(faces, corners);
    expect(lines, "endfacet", "'endfacet'");
  }
  return faces;
}

// Throws for a file that starts with "solid" and is no text (it holds a zero byte, which no text
// STL does): a binary STL whose header starts with "solid", as many do, and whose size is not
// what its count gives. The text reader would stop at some line of its binary data instead.
void check_text(absl::string_view bytes, const std::string& path) {
  if (bytes.substr(0, 5) != "solid" || bytes.find('\0') == absl::string_view::npos) return;
  std::string size = absl::StrCat(bytes.size(), " bytes");
  if (bytes.size() >= 84) {
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    absl::StrAppend(&size, "; its count of ", count, " triangles takes ",
                    84 + 50 * static_cast<std::uint64_t>(count));
  }
  throw InputError(path, absl::StrCat("starts with 'solid' but holds binary data: a binary STL "
                                      "file of the wrong size (", size, ")"));
}

}  // namespace

FaceSet parse_stl(absl::string_view bytes, const std::string& path, const ReadProgress& progress) {
  const bool binary = is_binary(bytes);
  if (!binary) check_text(bytes, path);
  FaceSet faces = binary ? parse_binary(bytes, path, progress) : parse_text(bytes, path, progress);
  internal::finish(faces, path);
  return faces;
}

}  // namespace example_support
