/*
 * Turns a text file of constraints into lists of vertex indices, one list per kind, and tests them
 * against a mesh. Each line is cut at its comment, split into words and sent by its first word to
 * the entry parser, which returns checked indices with the line they came from. That line number
 * travels with the entry, so the later mesh test can still point into the file. The first fault
 * throws, so no partial result is returned. The mesh test looks indices up without a range check,
 * so they must have been read with that mesh's vertex count.
 */
#include "constraints_file.h"

#include <fstream>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "input_error.h"

namespace decimate {
namespace {

using vorel::index_type;

template <std::size_t N>
ConstraintEntry<N> parse_entry(const std::string& path, std::size_t line,
                               const std::vector<absl::string_view>& words,
                               std::size_t vertex_count) {
  // The first word is the kind, so an `e` entry needs N + 1 = 3 words. The caller skips lines
  // without words, so `words[0]` exists and `words.size() - 1` can't wrap around.
  if (words.size() != N + 1) {
    throw InputError(path, line,
                     absl::StrCat("'", words[0], "' takes ", N, N == 1 ? " vertex" : " vertices",
                                  ", found ", words.size() - 1));
  }
  ConstraintEntry<N> entry{{}, line};
  for (std::size_t i = 0; i < N; ++i) {
    std::uint64_t value = 0;
    // `SimpleAtoi` accepts a leading plus, so signs are refused by hand. Reading the first
    // character is fine because the split drops empty words.
    if (!absl::SimpleAtoi(words[i + 1], &value) || words[i + 1][0] == '-' ||
        words[i + 1][0] == '+') {
      throw InputError(path, line, absl::StrCat("'", words[i + 1], "' is not a vertex index"));
    }
    // Tested on the 64-bit value, before the cast, so that a huge number can't be narrowed into an
    // index that looks valid.
    if (value >= vertex_count) {
      throw InputError(path, line,
                       absl::StrCat("vertex ", value, " is out of range (the mesh has ",
                                    vertex_count, " vertices)"));
    }
    entry.vertices[i] = static_cast<index_type>(value);
    for (std::size_t j = 0; j < i; ++j) {
      if (entry.vertices[j] == entry.vertices[i]) {
        throw InputError(path, line, absl::StrCat("vertex ", value, " is repeated"));
      }
    }
  }
  return entry;
}

}  // namespace

ConstraintsFile read_constraints(const std::string& path, std::size_t vertex_count) {
  std::ifstream in(path);
  if (!in) throw InputError(path, "cannot open the constraints file");
  ConstraintsFile file;
  file.path = path;
  std::string text;
  for (std::size_t line = 1; std::getline(in, text); ++line) {
    absl::string_view content = text;
    // Without a '#', `find` returns `npos` and the whole line stays.
    content = content.substr(0, content.find('#'));
    // The words are views into `text` and last only until the next `getline`. Splitting at '\r'
    // too lets files with Windows line ends through.
    const std::vector<absl::string_view> words =
        absl::StrSplit(content, absl::ByAnyChar(" \t\r"), absl::SkipEmpty());
    if (words.empty()) continue;
    if (words[0] == "v") {
      file.vertices.push_back(parse_entry<1>(path, line, words, vertex_count));
    } else if (words[0] == "e") {
      file.edges.push_back(parse_entry<2>(path, line, words, vertex_count));
    } else if (words[0] == "t") {
      file.triangles.push_back(parse_entry<3>(path, line, words, vertex_count));
    } else {
      throw InputError(path, line,
                       absl::StrCat("unknown entry '", words[0], "' (expected v, e or t)"));
    }
  }
  // The loop also ends at the normal end of the file, which sets only the eof and fail bits; the
  // bad bit tells a real read failure apart.
  if (in.bad()) throw InputError(path, "read error");
  return file;
}

void check_against(const ConstraintsFile& constraints, const Mesh& mesh) {
  const auto vertex = [&](index_type index) { return mesh.vertex_handle(index); };
  for (const ConstraintEntry<2>& edge : constraints.edges) {
    // One direction is enough, as halfedges come in opposite pairs.
    if (mesh.find_halfedge(vertex(edge.vertices[0]), vertex(edge.vertices[1])).is_valid()) {
      throw InputError(constraints.path, edge.line,
                       absl::StrCat("forbidden edge ", edge.vertices[0], " ", edge.vertices[1],
                                    " is an edge of the input mesh"));
    }
  }
  for (const ConstraintEntry<3>& triangle : constraints.triangles) {
    const auto [a, b, c] = triangle.vertices;
    // A face lies on one side of its edge, so both halfedges are tried: for `t 5 6 90`, a face
    // running 5, 6, 90 is found from 5 to 6, and one running 6, 5, 90 from 6 to 5.
    for (Mesh::HalfedgeHandle h :
         {mesh.find_halfedge(vertex(a), vertex(b)), mesh.find_halfedge(vertex(b), vertex(a))}) {
      // A boundary halfedge has no face, but its next one follows the border: around a hole of
      // three edges it would reach `c` and report a face that isn't there.
      if (!h.is_valid() || mesh.is_boundary(h)) continue;
      if (mesh.to_vertex_handle(mesh.next_halfedge_handle(h)) == vertex(c)) {
        throw InputError(
            constraints.path, triangle.line,
            absl::StrCat("forbidden triangle ", a, " ", b, " ", c, " is a face of the input mesh"));
      }
    }
  }
}

}  // namespace decimate
