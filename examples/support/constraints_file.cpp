/*
 * Parses line-based text into lists of checked vertex indices. `read_constraints` loads the file
 * and hands it to `parse_constraints`, which picks a list by each line's first word and leaves the
 * indices to `parse_entry`. The first bad line ends the parse with an `InputError` carrying path
 * and line.
 */
#include "constraints_file.h"

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "input_error.h"
#include "mesh_readers.h"

namespace example_support {
namespace {

using Words = std::vector<absl::string_view>;

template <std::size_t N>
ConstraintEntry<N> parse_entry(const std::string& path, std::size_t line, const Words& words,
                               std::size_t vertex_count) {
  if (words.size() != N + 1) {
    throw InputError(path, line,
                     absl::StrCat("'", words[0], "' takes ", N, N == 1 ? " vertex" : " vertices",
                                  ", found ", words.size() - 1));
  }
  ConstraintEntry<N> entry{{}, line};
  for (std::size_t i = 0; i < N; ++i) {
    const absl::string_view word = words[i + 1];
    std::uint64_t value = 0;
    // `SimpleAtoi` would accept a leading '+', so signs are refused separately. A number too large
    // for 64 bits fails the conversion itself.
    if (!absl::SimpleAtoi(word, &value) || word[0] == '-' || word[0] == '+') {
      throw InputError(path, line, absl::StrCat("'", escape(word), "' is not a vertex index"));
    }
    // Must precede the cast below, which could otherwise turn a huge index into a valid one.
    if (value >= vertex_count) {
      throw InputError(path, line,
                       absl::StrCat("vertex ", value, " is out of range (the mesh has ",
                                    vertex_count, " vertices)"));
    }
    entry.vertices[i] = static_cast<std::uint32_t>(value);
    // For `t 4 7 4`, the third index matches the first and is refused.
    for (std::size_t j = 0; j < i; ++j) {
      if (entry.vertices[j] == entry.vertices[i]) {
        throw InputError(path, line, absl::StrCat("vertex ", value, " is repeated"));
      }
    }
  }
  return entry;
}

}  // namespace

ConstraintsFile parse_constraints(absl::string_view text, const std::string& path,
                                  std::size_t vertex_count) {
  ConstraintsFile file;
  file.path = path;
  // A UTF-8 byte order mark would otherwise stick to the first word and make it unknown.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t line = 0;
  for (absl::string_view content : absl::StrSplit(text, '\n')) {
    // Counted before blank and comment lines are skipped, so messages match the file's own
    // numbering.
    ++line;
    // Without a '#', `find` returns `npos` and the whole line stays.
    content = content.substr(0, content.find('#'));
    const Words words = absl::StrSplit(content, absl::ByAnyChar(" \t\r\f\v"), absl::SkipEmpty());
    if (words.empty()) continue;
    if (words[0] == "v") {
      file.vertices.push_back(parse_entry<1>(path, line, words, vertex_count));
    } else if (words[0] == "e") {
      file.edges.push_back(parse_entry<2>(path, line, words, vertex_count));
    } else if (words[0] == "t") {
      file.triangles.push_back(parse_entry<3>(path, line, words, vertex_count));
    } else if (words[0] == "k") {
      file.immutable_edges.push_back(parse_entry<2>(path, line, words, vertex_count));
    } else {
      throw InputError(path, line,
                       absl::StrCat("unknown entry '", escape(words[0]), "' (expected v, e, t or k)"));
    }
  }
  return file;
}

ConstraintsFile read_constraints(const std::string& path, std::size_t vertex_count) {
  return parse_constraints(read_file(path, "constraints"), path, vertex_count);
}

}  // namespace example_support
