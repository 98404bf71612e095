/*
 * Carries text from raw bytes to faces for the readers. `TextLines` cuts the bytes into lines,
 * `next_content` skips blank and comment lines and splits the rest into words, and the parsers
 * turn words into numbers. They take the cursor so that an error names its current line, which
 * means a word must be parsed before the cursor moves on. `add_polygon` collects the faces, and
 * `finish` comes last.
 */
#include "reader_common.h"

#include <cassert>
#include <cmath>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "decimal_numbers.h"

namespace example_support::internal {

Words split_words(absl::string_view text) {
  // The words are views into `text`, so the file's bytes must outlive them.
  return absl::StrSplit(text, absl::ByAnyChar(" \t\r\f\v"), absl::SkipEmpty());
}

// Bytes, path and callback are referred to, not copied: the caller must keep all three alive as
// long as the cursor.
TextLines::TextLines(absl::string_view bytes, const std::string& path, const ReadProgress& progress)
    : bytes_(bytes), path_(path), progress_(progress) {
  if (bytes_.substr(0, 3) == "\xEF\xBB\xBF") position_ = 3;
}

bool TextLines::next() {
  if (position_ >= bytes_.size()) return false;
  std::size_t end = bytes_.find('\n', position_);
  if (end == absl::string_view::npos) end = bytes_.size();
  text_ = bytes_.substr(position_, end - position_);
  // Clamped so that `remaining` can't wrap below zero after a last line without newline. In "a\nb"
  // the position goes to 2, then stays at 3, the size.
  position_ = end + 1 > bytes_.size() ? bytes_.size() : end + 1;
  ++number_;
  // Telling progress costs a call; once every 64k lines is often enough.
  if (progress_ && number_ % 65536 == 0) progress_(position_, bytes_.size());
  return true;
}

void TextLines::fail(const std::string& message) const {
  throw InputError(path_, number_ == 0 ? 1 : number_, message);
}

absl::string_view without_comment(absl::string_view text) { return text.substr(0, text.find('#')); }

Words next_content(TextLines& lines) {
  while (lines.next()) {
    Words words = split_words(without_comment(lines.text()));
    if (!words.empty()) return words;
  }
  // Blank lines never get out of the loop, so an empty list can only mean the end of the file.
  return {};
}

float parse_float(const TextLines& lines, absl::string_view word) {
  double value = 0.0;
  if (!parse_decimal(word, value)) lines.fail(absl::StrCat("'", escape(word), "' ", not_decimal(word)));
  // A value beyond float's range would become infinite in the mesh.
  if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value))) {
    // 1e39 ends here: finite as a double, but above float's largest value of about 3.4e38.
    lines.fail(absl::StrCat("'", escape(word), "' is not a finite number"));
  }
  return static_cast<float>(value);
}

std::uint64_t parse_count(const TextLines& lines, absl::string_view word, const char* what) {
  std::uint64_t value = 0;
  if (!parse_digits(word, UINT64_MAX, value)) {
    std::uint64_t magnitude = 0;
    // Parsed again without its sign just to word the message: "-3" gets the remark on negative
    // counts, "-0" and "-x" don't.
    const bool negative = word.size() > 1 && word[0] == '-' &&
                          parse_digits(word.substr(1), UINT64_MAX, magnitude) && magnitude != 0;
    lines.fail(absl::StrCat("'", escape(word), "' is not ", what,
                            negative ? " (a count can't be negative)" : ""));
  }
  return value;
}

void check_fits(const TextLines& lines, std::uint64_t count, std::uint64_t min_bytes,
                std::uint64_t remaining, const char* what) {
  assert(min_bytes > 0);
  // The added 1 stands for the newline the last line may lack: with 5 bytes left and 2 a line, (5
  // + 1) / 2 allows 3 lines and refuses 4. Dividing avoids the overflow that multiplying a huge
  // declared count could cause.
  if (count > (remaining + 1) / min_bytes) {
    lines.fail(absl::StrCat("the file declares ", count, " ", what, ", more than its remaining ",
                            remaining, " bytes can hold"));
  }
}

void add_polygon(FaceSet& faces, const std::vector<std::uint32_t>& corners) {
  assert(corners.size() >= 3);
  // Must come before the loop, while the triangle count is still the index of the fan's first
  // triangle. Corners 7, 8, 9, 10 then give (7, 8, 9) and (7, 9, 10).
  if (corners.size() > 3) faces.fans.push_back({faces.triangles.size(), corners.size()});
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    faces.triangles.push_back({corners[0], corners[i], corners[i + 1]});
  }
  ++faces.faces;
  if (corners.size() > 3) ++faces.polygons;
}

std::string too_few_corners(std::size_t corners) {
  return absl::StrCat("a face needs at least three corners, found ", corners);
}

void finish(FaceSet& faces, const std::string& path) {
  if (faces.triangles.empty()) {
    throw InputError(path, faces.points.empty() ? "the file holds no vertex and no face"
                                                : "the file holds no face");
  }
}

}  // namespace example_support::internal
