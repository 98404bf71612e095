// OBJ: 'v x y z [w]' or 'v x y z r g b' (colours from 0 to 1), 'vt u [v [w]]', 'vn x y z', and
// faces 'f a b c ...' whose corners are 'v', 'v/t', 'v//n' or 'v/t/n', counted from 1, or from the
// end of the list so far when negative. Other statements (groups, materials, lines) are read past.
// '#' starts a comment anywhere on a line, and a line that ends in a backslash goes on in the
// next.
#include <cstdint>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "decimal_numbers.h"
#include "reader_common.h"

namespace example_support {
namespace {

using internal::TextLines;
using internal::Words;

// A forward reference can only be checked once the whole list is known: the highest one and
// its line are kept.
struct Highest {
  std::uint64_t value = 0;
  std::size_t line = 0;
  void note(std::uint64_t reference, std::size_t at) {
    if (reference > value) value = reference, line = at;
  }
};

struct ObjState {
  FaceSet faces;
  std::size_t texcoord_count = 0, normal_count = 0;  // 'vt' and 'vn' lines so far
  std::vector<TexCoord> texcoords;                 // the 'vt' list
  std::vector<std::pair<std::uint32_t, std::int64_t>> pending;  // (vertex, texcoord) corners
  bool corner_without_texcoord = false;
  Highest vertex, texcoord, normal;
  bool colours = false;
};

// Resolves one reference of a corner ("3", "-1") against a list of `count` entries so far, to a
// 0-based index; a positive reference beyond the list is noted in `highest`.
std::uint32_t resolve(const TextLines& lines, absl::string_view word, absl::string_view corner,
                      std::size_t count, Highest& highest, const char* what) {
  // The magnitude is parsed apart from the sign, so that no reference overflows on its way.
  const bool negative = !word.empty() && word[0] == '-';
  std::uint64_t value = 0;
  if (!parse_digits(negative ? word.substr(1) : word, UINT64_MAX, value) || value == 0) {
    lines.fail(absl::StrCat("'", escape(corner), "' is not a vertex reference"));
  }
  if (negative) {
    if (value > count) {
      lines.fail(absl::StrCat(what, " reference -", value, " is out of range (", count,
                              " listed so far)"));
    }
    return static_cast<std::uint32_t>(count - value);
  }
  if (value > UINT32_MAX) lines.fail(absl::StrCat(what, " ", value, " is out of range"));
  highest.note(value, lines.number());
  return static_cast<std::uint32_t>(value - 1);
}

// Returns the words of the next statement, or an empty list at the end of the file: a line
// without its comment, joined with the lines after it while it ends in a backslash. `joined` holds
// the text of a joined statement.
Words next_statement(TextLines& lines, std::string& joined) {
  const auto continued = [](absl::string_view& text) {
    text = absl::StripTrailingAsciiWhitespace(text);
    if (text.empty() || text.back() != '\\') return false;
    text.remove_suffix(1);
    return true;
  };
  while (lines.next()) {
    absl::string_view text = internal::without_comment(lines.text());
    if (continued(text)) {
      joined.assign(text.data(), text.size());
      bool more = true;
      while (more && lines.next()) {
        text = internal::without_comment(lines.text());
        more = continued(text);
        absl::StrAppend(&joined, " ", text);
      }
      text = joined;
    }
    Words words = internal::split_words(text);
    if (!words.empty()) return words;
  }
  return {};
}

void read_vertex(const TextLines& lines, const Words& words, ObjState& state) {
  if (words.size() != 4 && words.size() != 5 && words.size() != 7) {
    lines.fail(absl::StrCat("a vertex takes 3 coordinates (and w, or r g b), found ",
                            words.size() - 1, " values"));
  }
  Point point;
  for (int i = 0; i < 3; ++i) point[i] = internal::parse_float(lines, words[1 + i]);
  state.faces.points.push_back(point);
  if (words.size() == 7) {
    if (!state.colours && state.faces.points.size() > 1) {
      lines.fail("a vertex with a colour after vertices without");
    }
    state.colours = true;
    Colour colour;
    for (int i = 0; i < 3; ++i) {
      const float value = internal::parse_float(lines, words[4 + i]);
      if (value < 0.0f || value > 1.0f) lines.fail("a colour component is outside 0 to 1");
      colour[i] = static_cast<std::uint8_t>(value * 255.0f + 0.5f);
    }
    state.faces.colours.push_back(colour);
  } else if (state.colours) {
    lines.fail("a vertex without a colour after vertices with one");
  } else if (words.size() == 5) {
    internal::parse_float(lines, words[4]);
  }
}

void read_face(const TextLines& lines, const Words& words, ObjState& state) {
  if (words.size() < 4) lines.fail(internal::too_few_corners(words.size() - 1));
  std::vector<std::uint32_t> corners;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const absl::string_view corner = words[i];
    const std::size_t slash = corner.find('/');
    const std::uint32_t vertex =
        resolve(lines, corner.substr(0, slash), corner, state.faces.points.size(), state.vertex,
                "vertex");
    corners.push_back(vertex);
    std::int64_t texcoord = -1;
    if (slash != absl::string_view::npos) {
      const absl::string_view rest = corner.substr(slash + 1);
      const std::size_t second = rest.find('/');
      const absl::string_view t = rest.substr(0, second);
      if (!t.empty()) {
        texcoord = resolve(lines, t, corner, state.texcoord_count, state.texcoord, "texture");
      }
      if (second != absl::string_view::npos) {
        const absl::string_view n = rest.substr(second + 1);
        if (!n.empty()) resolve(lines, n, corner, state.normal_count, state.normal, "normal");
      }
    }
    if (texcoord >= 0) {
      state.pending.emplace_back(vertex, texcoord);
    } else {
      state.corner_without_texcoord = true;
    }
  }
  internal::add_polygon(state.faces, corners);
}

void check_highest(const std::string& path, const Highest& highest, std::size_t count,
                   const char* what) {
  if (highest.value > count) {
    throw InputError(path, highest.line,
                     absl::StrCat(what, " ", highest.value, " is out of range (the file has ",
                                  count, ")"));
  }
}

// Gives each vertex the texture coordinate of its corners when they all agree.
void assign_texcoords(ObjState& state, const std::string& path) {
  if (state.texcoords.empty()) return;
  std::vector<std::int64_t> of(state.faces.points.size(), -1);
  bool missing = state.corner_without_texcoord, several = false;
  for (const auto& [vertex, texcoord] : state.pending) {
    if (of[vertex] < 0) {
      of[vertex] = texcoord;
    } else if (of[vertex] != texcoord &&
               state.texcoords[of[vertex]] != state.texcoords[texcoord]) {
      several = true;
    }
  }
  if (several || missing) {
    state.faces.warnings.push_back(absl::StrCat(
        path, ": texture coordinates dropped: ",
        several ? "some vertex has different ones in different faces"
                : "some face corner has none"));
    return;
  }
  state.faces.texcoords.assign(state.faces.points.size(), TexCoord{0.0f, 0.0f});
  for (std::size_t v = 0; v < of.size(); ++v) {
    if (of[v] >= 0) state.faces.texcoords[v] = state.texcoords[of[v]];
  }
}

}  // namespace

FaceSet parse_obj(absl::string_view bytes, const std::string& path, const ReadProgress& progress) {
  TextLines lines(bytes, path, progress);
  ObjState state;
  std::string joined;
  while (true) {
    const Words words = next_statement(lines, joined);
    if (words.empty()) break;
    if (words[0] == "v") {
      read_vertex(lines, words, state);
    } else if (words[0] == "vt") {
      if (words.size() < 2 || words.size() > 4) lines.fail("a texture coordinate takes 1 to 3 values");
      TexCoord texcoord{internal::parse_float(lines, words[1]), 0.0f};
      if (words.size() > 2) texcoord[1] = internal::parse_float(lines, words[2]);
      if (words.size() > 3) internal::parse_float(lines, words[3]);
      state.texcoords.push_back(texcoord);
      ++state.texcoord_count;
    } else if (words[0] == "vn") {
      if (words.size() != 4) lines.fail("a normal takes 3 values");
      for (int i = 1; i < 4; ++i) internal::parse_float(lines, words[i]);
      ++state.normal_count;
    } else if (words[0] == "f") {
      read_face(lines, words, state);
    }
  }
  check_highest(path, state.vertex, state.faces.points.size(), "vertex");
  check_highest(path, state.texcoord, state.texcoord_count, "texture coordinate");
  check_highest(path, state.normal, state.normal_count, "normal");
  state.faces.has_normals = state.normal_count > 0;
  assign_texcoords(state, path);
  internal::finish(state.faces, path);
  return std::move(state.faces);
}

}  // namespace example_support
