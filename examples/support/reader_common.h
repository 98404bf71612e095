// Pieces the mesh readers share: a line cursor over a text file, number parsing that refuses
// what is not a finite decimal value, the check that a declared count fits the file, and the fan
// that splits a polygon into triangles. Private to the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "absl/strings/string_view.h"
#include <vector>

#include "face_set.h"
#include "input_error.h"
#include "mesh_readers.h"

namespace example_support::internal {

using Words = std::vector<absl::string_view>;

// Returns the words of `text`, split at spaces, tabs, carriage returns and form feeds.
Words split_words(absl::string_view text);

// Walks the lines of a text file, numbered from 1, after a UTF-8 byte order mark if there is one.
// A line ends at '\n'; a '\r' before it belongs to the line (`split_words` drops it).
class TextLines {
 public:
  TextLines(absl::string_view bytes, const std::string& path, const ReadProgress& progress);
  // Moves to the next line; returns false at the end of the file.
  bool next();
  absl::string_view text() const { return text_; }
  std::size_t number() const { return number_; }
  // Returns the bytes after the current line.
  std::size_t remaining() const { return bytes_.size() - position_; }
  const std::string& path() const { return path_; }
  // Throws `InputError` at the current line (line 1 before the first).
  [[noreturn]] void fail(const std::string& message) const;

 private:
  absl::string_view bytes_;
  const std::string& path_;
  const ReadProgress& progress_;
  std::size_t position_ = 0;
  std::size_t number_ = 0;
  absl::string_view text_;
};

// Returns `text` up to its '#' comment.
absl::string_view without_comment(absl::string_view text);

// Returns the words of the next line with anything but a '#' comment, or an empty list at the end.
Words next_content(TextLines& lines);

// Parses a finite decimal coordinate; throws at the current line otherwise ("'word' is not a
// number", "'word' is not a finite number").
float parse_float(const TextLines& lines, absl::string_view word);

// Parses a count, decimal digits that fit 64 bits; throws at the current line naming `what`
// otherwise, and saying so for a negative number.
std::uint64_t parse_count(const TextLines& lines, absl::string_view word, const char* what);

// Throws at the current line ("the file declares `count` `what`, more than its remaining ...
// bytes can hold") when `count` lines of at least `min_bytes` each, their newline included, can't
// fit in the `remaining` bytes of the file.
//
// A count is checked before anything is allocated for it, and must never refuse a valid file:
// `min_bytes` is what the shortest valid line takes, and the file's last line needs no newline.
void check_fits(const TextLines& lines, std::uint64_t count, std::uint64_t min_bytes,
                std::uint64_t remaining, const char* what);

// Adds the polygon `corners` to `faces` as a fan of triangles from its first corner, noted in
// `faces.fans` when it has more than three, and counts it.
// Requires: corners.size() >= 3.
void add_polygon(FaceSet& faces, const std::vector<std::uint32_t>& corners);

// Message for a face with fewer than three corners.
std::string too_few_corners(std::size_t corners);

// Throws `InputError` naming the file when it holds no face; adds the warnings every reader gives.
void finish(FaceSet& faces, const std::string& path);

}  // namespace example_support::internal
