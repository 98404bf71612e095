// PLY, ASCII and binary (either byte order): a header of elements and their properties, then the
// elements in order. The vertex element gives x, y, z, and optionally nx, ny, nz, a colour (red,
// green, blue, as integers 0 to 255 or numbers 0 to 1) and texture coordinates (s t, u v,
// texture_u texture_v); the face element gives a list 'vertex_indices' (or 'vertex_index'). Every
// other element and property is read past. In ASCII each element is one line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "decimal_numbers.h"
#include "reader_common.h"

namespace example_support {
namespace {

using internal::TextLines;
using internal::Words;

// The scalar types a property can have. A double holds every value of each of them exactly, so
// Body::value can return one type for all.
enum class Type { INT8, UINT8, INT16, UINT16, INT32, UINT32, FLOAT32, FLOAT64 };

// Takes both spellings of a type, so 'uchar' and 'uint8' give the same result. Any other name
// gives nullopt, and the caller, which knows the header line, reports it.
std::optional<Type> type_named(absl::string_view name) {
  if (name == "char" || name == "int8") return Type::INT8;
  if (name == "uchar" || name == "uint8") return Type::UINT8;
  if (name == "short" || name == "int16") return Type::INT16;
  if (name == "ushort" || name == "uint16") return Type::UINT16;
  if (name == "int" || name == "int32") return Type::INT32;
  if (name == "uint" || name == "uint32") return Type::UINT32;
  if (name == "float" || name == "float32") return Type::FLOAT32;
  if (name == "double" || name == "float64") return Type::FLOAT64;
  return std::nullopt;
}

// The bytes a value takes in a binary body. No enumerator gives zero, which matters because
// parse_ply divides by sums of these sizes.
std::size_t size_of(Type type) {
  switch (type) {
    case Type::INT8:
    case Type::UINT8:
      return 1;
    case Type::INT16:
    case Type::UINT16:
      return 2;
    case Type::INT32:
    case Type::UINT32:
    case Type::FLOAT32:
      return 4;
    case Type::FLOAT64:
      return 8;
  }
  return 0;
}

// Decides three things: whether a type may count a list, how ASCII text is parsed, and whether a
// colour runs from 0 to 255 or from 0 to 1.
bool is_integer(Type type) { return type != Type::FLOAT32 && type != Type::FLOAT64; }

// For a list, `type` is that of the entries and `count_type` that of the length stored before
// them; for a scalar `count_type` means nothing.
struct Property {
  std::string name;
  Type type = Type::FLOAT32;
  bool list = false;
  Type count_type = Type::UINT8;
};

// The properties stand in header order, which is also the order of their values in the body, so
// they must not be sorted or filtered.
struct Element {
  std::string name;
  std::uint64_t count = 0;
  std::vector<Property> properties;
};

enum class Encoding { ASCII, LITTLE, BIG };

struct Header {
  Encoding encoding = Encoding::ASCII;
  std::vector<Element> elements;
  std::size_t body = 0;  // offset of the first byte after the header
};

// Takes the two forms 'property float x' (three words) and 'property list uchar int
// vertex_indices' (five). The caller has already matched the first word.
Property read_property(const TextLines& lines, const Words& words) {
  Property property;
  const auto type = [&](absl::string_view name) {
    const std::optional<Type> found = type_named(name);
    if (!found) lines.fail(absl::StrCat("unknown property type '", escape(name), "'"));
    // Reached only with a type found, because `fail` throws.
    return *found;
  };
  if (words.size() == 5 && words[1] == "list") {
    property.list = true;
    property.count_type = type(words[2]);
    // A float count could be a fraction or NaN, neither of which is a length the loops over a list
    // could follow.
    if (!is_integer(property.count_type)) lines.fail("a list count must have an integer type");
    property.type = type(words[3]);
    property.name = std::string(words[4]);
  } else if (words.size() == 3) {
    property.type = type(words[1]);
    property.name = std::string(words[2]);
  } else {
    lines.fail("malformed property line");
  }
  return property;
}

// Reads up to and including 'end_header' and leaves `lines` just after it, where Body goes on
// reading when the encoding is ASCII.
Header read_header(absl::string_view bytes, TextLines& lines) {
  if (!lines.next() || internal::split_words(lines.text()) != Words{"ply"}) {
    lines.fail("expected a PLY header");
  }
  Header header;
  bool format = false;
  while (true) {
    if (!lines.next()) lines.fail("the header has no end_header");
    const Words words = internal::split_words(lines.text());
    // The test for an empty line must come first, as the tests after it look at words[0].
    if (words.empty() || words[0] == "comment" || words[0] == "obj_info") continue;
    if (words[0] == "end_header") break;
    if (words[0] == "format") {
      if (words.size() != 3 || words[2] != "1.0") lines.fail("expected 'format <encoding> 1.0'");
      if (words[1] == "ascii") {
        header.encoding = Encoding::ASCII;
      } else if (words[1] == "binary_little_endian") {
        header.encoding = Encoding::LITTLE;
      } else if (words[1] == "binary_big_endian") {
        header.encoding = Encoding::BIG;
      } else {
        lines.fail(absl::StrCat("unknown encoding '", escape(words[1]), "'"));
      }
      // The encoding starts as ASCII, so its value alone cannot tell whether a format line was
      // seen.
      format = true;
    } else if (words[0] == "element") {
      if (words.size() != 3) lines.fail("malformed element line");
      // A second vertex element would add vertices whose properties need not match the first's
      // (texture coordinates for some of them only), a second face element faces numbered
      // against both: neither is one mesh.
      for (const char* once : {"vertex", "face"}) {
        const auto named = [&](const Element& e) { return e.name == once; };
        if (words[1] == once && std::any_of(header.elements.begin(), header.elements.end(), named)) {
          lines.fail(absl::StrCat("a second '", once, "' element"));
        }
      }
      // The element starts without properties; the property lines that follow fill it in, up to
      // the next element line.
      header.elements.push_back(
          {std::string(words[1]), internal::parse_count(lines, words[2], "an element count"), {}});
    } else if (words[0] == "property") {
      if (header.elements.empty()) lines.fail("a property before any element");
      header.elements.back().properties.push_back(read_property(lines, words));
    } else {
      lines.fail(absl::StrCat("unknown header line '", escape(lines.text()), "'"));
    }
  }
  if (!format) lines.fail("the header has no format line");
  // An element without properties would have a least size of zero, and parse_ply would divide by
  // it. This can be checked only now, when no more property lines can come.
  for (const Element& element : header.elements) {
    if (element.properties.empty()) {
      lines.fail(absl::StrCat("element '", escape(element.name), "' has no properties"));
    }
  }
  // In a file of 300 bytes with 180 remaining after the end_header line, the body starts at offset
  // 120.
  header.body = bytes.size() - lines.remaining();
  return header;
}

// The fewest bytes one element can take: in binary its scalars and list counts, in ASCII two
// characters a value (a digit and a separator). A list may be empty, and a face list too short is
// refused for what it is, so no list is counted with entries.
std::uint64_t min_bytes(const Element& element, Encoding encoding) {
  // A vertex of three floats and three uchar colours takes at least 15 bytes in binary and 12 in
  // ASCII; a face with one uchar-counted list takes 1 and 2.
  std::uint64_t bytes = 0;
  for (const Property& property : element.properties) {
    if (encoding == Encoding::ASCII) {
      bytes += 2;
    } else {
      bytes += size_of(property.list ? property.count_type : property.type);
    }
  }
  return bytes;
}

// Where the reader is in the body: the values of the current element, from a line of text or
// from the binary data, and the position to name in a message.
class Body {
 public:
  // Keeps references to `lines` and `path`, so both must outlive the body. `lines` must already be
  // past the header.
  Body(absl::string_view bytes, const Header& header, TextLines& lines, const std::string& path)
      : bytes_(bytes), encoding_(header.encoding), lines_(lines), path_(path),
        offset_(header.body) {}

  // Moves to the next element; `what` names it in a message when the file ends.
  void start(const std::string& what) {
    if (encoding_ == Encoding::ASCII) {
      words_ = internal::next_content(lines_);
      next_word_ = 0;
      if (words_.empty()) lines_.fail(absl::StrCat("the file ends before ", what));
    } else {
      // Kept apart from `offset_`, which moves on with each value, so that `fail` can name where
      // the element began.
      element_offset_ = offset_;
      what_ = what;
    }
  }
  // Throws unless the current element's values were all read.
  void finish() {
    // Only a line of text can hold too many values; binary elements follow each other without a
    // mark, so surplus bytes show up in check_end at the latest.
    if (encoding_ == Encoding::ASCII && next_word_ != words_.size()) {
      lines_.fail(absl::StrCat("the line holds ", words_.size(), " values, the element ",
                               next_word_));
    }
  }
  // Each call uses up one value, so callers must ask for every property in header order, including
  // those they ignore.
  double value(Type type) {
    return encoding_ == Encoding::ASCII ? text_value(type) : binary_value(type);
  }
  // Throws `InputError` at the current element.
  [[noreturn]] void fail(const std::string& message) const {
    if (encoding_ == Encoding::ASCII) lines_.fail(message);
    throw binary_error(path_, element_offset_, message);
  }
  // Throws unless everything after the last element is blank (ASCII) or nothing (binary).
  void check_end() {
    if (encoding_ == Encoding::ASCII) {
      if (!internal::next_content(lines_).empty()) lines_.fail("more lines than the elements declared");
    } else if (offset_ != bytes_.size()) {
      throw binary_error(path_, offset_,
                         absl::StrCat(bytes_.size() - offset_, " bytes after the last element"));
    }
  }

 private:
  double text_value(Type type) {
    // Catches a line that is too short; one that is too long is left to `finish`.
    if (next_word_ == words_.size()) fail("the line holds fewer values than the element has");
    const absl::string_view word = words_[next_word_++];
    if (is_integer(type)) {
      std::int64_t integer = 0;
      // Text is parsed as a 64-bit integer whatever width the type has, so range checks belong to
      // the callers. '3.0' is refused here.
      if (!absl::SimpleAtoi(word, &integer)) {
        fail(absl::StrCat("'", escape(word), "' is not an integer"));
      }
      return static_cast<double>(integer);
    }
    double real = 0.0;
    // "inf" and "nan" pass, for the vertex reader to name the property that is not finite.
    if (!parse_decimal(word, real) && (!absl::SimpleAtod(word, &real) || std::isfinite(real))) {
      fail(absl::StrCat("'", escape(word), "' ", not_decimal(word)));
    }
    return real;
  }

  double binary_value(Type type) {
    const std::size_t size = size_of(type);
    // `offset_` never exceeds the size, so the subtraction cannot wrap round.
    if (bytes_.size() - offset_ < size) {
      throw binary_error(path_, offset_, absl::StrCat("the file ends inside ", what_));
    }
    unsigned char raw[8];
    std::memcpy(raw, bytes_.data() + offset_, size);
    offset_ += size;
    // Puts the least significant byte first, as `load` needs on a little-endian machine: the
    // uint16 bytes 01 02 become 02 01 and load as 258. Only the bytes of this value are turned
    // round.
    if (encoding_ == Encoding::BIG) std::reverse(raw, raw + size);
    // The argument serves only to pass a type. Copying the bytes avoids reading through a pointer
    // that may be misaligned for that type.
    const auto load = [&](auto zero) {
      decltype(zero) value;
      std::memcpy(&value, raw, sizeof value);
      return static_cast<double>(value);
    };
    switch (type) {
      case Type::INT8:
        return load(std::int8_t{});
      case Type::UINT8:
        return load(std::uint8_t{});
      case Type::INT16:
        return load(std::int16_t{});
      case Type::UINT16:
        return load(std::uint16_t{});
      case Type::INT32:
        return load(std::int32_t{});
      case Type::UINT32:
        return load(std::uint32_t{});
      case Type::FLOAT32:
        return load(float{});
      case Type::FLOAT64:
        return load(double{});
    }
    return 0.0;
  }

  absl::string_view bytes_;
  Encoding encoding_;
  TextLines& lines_;
  const std::string& path_;
  // Counted from the start of the file, not of the body, and moved only by binary reads.
  std::size_t offset_;
  std::size_t element_offset_ = 0;
  std::string what_;
  Words words_;
  std::size_t next_word_ = 0;
};

// What the vertex element's properties mean to the reader.
enum class Role { SKIP, X, Y, Z, NORMAL, RED, GREEN, BLUE, S, T };

// The three normal components share one role because their values are not kept, only the fact that
// the file has them.
Role role_of(const std::string& name) {
  if (name == "x") return Role::X;
  if (name == "y") return Role::Y;
  if (name == "z") return Role::Z;
  if (name == "nx" || name == "ny" || name == "nz") return Role::NORMAL;
  if (name == "red" || name == "r") return Role::RED;
  if (name == "green" || name == "g") return Role::GREEN;
  if (name == "blue" || name == "b") return Role::BLUE;
  if (name == "s" || name == "u" || name == "texture_u" || name == "texture_s") return Role::S;
  if (name == "t" || name == "v" || name == "texture_v" || name == "texture_t") return Role::T;
  return Role::SKIP;
}

// Reads a list's values, or reads past them.
void skip_list(Body& body, const Property& property) {
  const double count = body.value(property.count_type);
  if (count < 0) body.fail(absl::StrCat("list '", escape(property.name), "' of length ", count));
  // The count is not compared with the file's size first: a count that is too large ends when
  // `value` runs out of data and throws.
  for (double i = 0; i < count; ++i) body.value(property.type);
}

// Works out each property's role once, from the header, and then reads every vertex by those
// roles.
class VertexReader {
 public:
  VertexReader(const Element& element, const std::string& path, Body& body) : body_(body) {
    unsigned seen = 0;
    for (const Property& property : element.properties) {
      // A list gets SKIP whatever its name, so a list called 'x' does not pass for the coordinate.
      // `roles_` keeps one entry per property, at the same index.
      const Role role = property.list ? Role::SKIP : role_of(property.name);
      roles_.push_back(role);
      seen |= 1u << static_cast<int>(role);
    }
    const auto has = [&](Role role) { return (seen & (1u << static_cast<int>(role))) != 0; };
    if (!has(Role::X) || !has(Role::Y) || !has(Role::Z)) {
      throw InputError(path, "the vertex element lacks one of the properties x, y and z");
    }
    normals_ = has(Role::NORMAL);
    // A partial set is not stored: with red and green but no blue, the values are still read and
    // checked, but the mesh gets no colours.
    colours_ = has(Role::RED) && has(Role::GREEN) && has(Role::BLUE);
    texcoords_ = has(Role::S) && has(Role::T);
  }

  // `element` must be the one given to the constructor, since `roles_` is indexed by its
  // properties. Points, and colours and texture coordinates where present, grow together, so one
  // index serves them all.
  void read(const Element& element, FaceSet& faces) {
    faces.has_normals = normals_;
    for (std::uint64_t i = 0; i < element.count; ++i) {
      body_.start(absl::StrCat("vertex ", i));
      Point point{};
      Colour colour{};
      TexCoord texcoord{};
      for (std::size_t p = 0; p < roles_.size(); ++p) {
        const Property& property = element.properties[p];
        if (property.list) {
          skip_list(body_, property);
          continue;
        }
        // Read before the role is looked at, because even an ignored value has to be stepped over.
        const double value = body_.value(property.type);
        const Role role = roles_[p];
        if (role == Role::SKIP || role == Role::NORMAL) continue;
        // The second test catches numbers too large for a float: 1e39 is finite as a double but
        // becomes infinite when narrowed.
        if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value))) {
          body_.fail(absl::StrCat("vertex ", i, ": ", property.name, " is not a finite number"));
        }
        // This and the next comparison rely on the order of the enumerators in Role: X, Y, Z, then
        // RED, GREEN, BLUE, each run unbroken. The subtraction turns Y into index 1.
        if (role <= Role::Z) {
          point[static_cast<int>(role) - static_cast<int>(Role::X)] = static_cast<float>(value);
        } else if (role <= Role::BLUE) {
          const bool integer = is_integer(property.type);
          if (value < 0 || value > (integer ? 255.0 : 1.0)) {
            body_.fail(absl::StrCat("vertex ", i, ": ", property.name, " is out of range"));
          }
          // Fractions are rounded to the nearest step: 0.5 gives 128, and 1.0 gives 255.5, cut to
          // 255, so the result fits a byte.
          colour[static_cast<int>(role) - static_cast<int>(Role::RED)] =
              static_cast<std::uint8_t>(integer ? value : value * 255.0 + 0.5);
        } else {
          texcoord[role == Role::S ? 0 : 1] = static_cast<float>(value);
        }
      }
      body_.finish();
      faces.points.push_back(point);
      if (colours_) faces.colours.push_back(colour);
      if (texcoords_) faces.texcoords.push_back(texcoord);
    }
  }

 private:
  Body& body_;
  std::vector<Role> roles_;
  bool normals_ = false, colours_ = false, texcoords_ = false;
};

// Needs the vertices in `faces` already, since each corner is checked against their number. Every
// corner list goes to add_polygon as one polygon.
void read_faces(const Element& element, Body& body, FaceSet& faces, const std::string& path) {
  const auto is_corners = [](const Property& property) {
    return property.list && (property.name == "vertex_indices" || property.name == "vertex_index");
  };
  if (std::none_of(element.properties.begin(), element.properties.end(), is_corners)) {
    throw InputError(path, "the face element has no list 'vertex_indices'");
  }
  std::vector<std::uint32_t> corners;
  for (std::uint64_t i = 0; i < element.count; ++i) {
    body.start(absl::StrCat("face ", i));
    for (const Property& property : element.properties) {
      if (!is_corners(property)) {
        // The cast gives both branches the type void, as the conditional operator requires here.
        property.list ? skip_list(body, property) : static_cast<void>(body.value(property.type));
        continue;
      }
      const double count = body.value(property.count_type);
      // Tested before the conversion to size_t below, which is undefined for a negative double.
      if (count < 0) body.fail(absl::StrCat("face ", i, ": a corner count of ", count));
      if (count < 3) {
        body.fail(absl::StrCat("face ", i, ": ",
                               internal::too_few_corners(static_cast<std::size_t>(count))));
      }
      corners.clear();
      for (double c = 0; c < count; ++c) {
        const double vertex = body.value(property.type);
        // Written as a negation so that NaN, for which every comparison is false, is refused too.
        // The floor test refuses an index such as 1.5, possible when the list has a float type.
        // With 8 vertices, 0 to 7 pass.
        if (!(vertex >= 0 && vertex < static_cast<double>(faces.points.size())) ||
            vertex != std::floor(vertex)) {
          body.fail(absl::StrCat("face ", i, ": vertex ", vertex, " is out of range (the file has ",
                                 faces.points.size(), " vertices)"));
        }
        // Fits in 32 bits because parse_ply refuses more than UINT32_MAX vertices.
        corners.push_back(static_cast<std::uint32_t>(vertex));
      }
      internal::add_polygon(faces, corners);
    }
    body.finish();
  }
}

}  // namespace

// Reads the header, then the elements in the order declared, checking each count against the bytes
// left before anything is reserved or read for it.
FaceSet parse_ply(absl::string_view bytes, const std::string& path, const ReadProgress& progress) {
  TextLines lines(bytes, path, progress);
  const Header header = read_header(bytes, lines);
  Body body(bytes, header, lines, path);
  FaceSet faces;
  // A budget rather than a position: it goes down by the least size of each element, so it may
  // stay above what is really unread.
  std::uint64_t left = bytes.size() - header.body;
  // The last value of an ASCII file needs no separator after it.
  const std::uint64_t slack = header.encoding == Encoding::ASCII ? 1 : 0;
  bool vertices_read = false;
  for (const Element& element : header.elements) {
    const bool vertex = element.name == "vertex", face = element.name == "face";
    const std::uint64_t least = min_bytes(element, header.encoding);
    // Divides rather than multiplies, as a huge count times `least` could overflow. For the 11
    // bytes '0 0 0', newline, '1 1 1', with a least size of 6, (11 + 1) / 6 allows both vertices,
    // where 11 / 6 would allow one.
    if (element.count > (left + slack) / least) {
      throw InputError(path, absl::StrCat("the header declares ", element.count, " elements '",
                                          escape(element.name), "', more than the file's ", left,
                                          " remaining bytes can hold"));
    }
    // The product can pass `left` by the one byte of slack, 12 against 11 in that case, and would
    // wrap without the minimum.
    left -= std::min(left, element.count * least);
    if (vertex) {
      if (element.count > UINT32_MAX) throw InputError(path, "more vertices than can be indexed");
      // The check above ties the count to the file's size, so a short file with a huge count
      // cannot cause a huge reservation.
      faces.points.reserve(element.count);
      VertexReader(element, path, body).read(element, faces);
      vertices_read = true;
    } else if (face) {
      // Without the vertices no corner index could be checked. A vertex element with a count of
      // zero still counts as read.
      if (!vertices_read) throw InputError(path, "the face element comes before the vertices");
      read_faces(element, body, faces, path);
    } else {
      // Nothing is kept from these elements, but their values must be read to reach the next
      // element, as lists make their size unknown beforehand.
      for (std::uint64_t i = 0; i < element.count; ++i) {
        body.start(absl::StrCat("element '", escape(element.name), "' ", i));
        for (const Property& property : element.properties) {
          property.list ? skip_list(body, property) : static_cast<void>(body.value(property.type));
        }
        body.finish();
      }
    }
    // Called once per element with the budget's view of progress, which can lag behind the real
    // position when lists hold entries.
    if (progress) progress(bytes.size() - left, bytes.size());
  }
  // Must follow the last element, when whatever is left over belongs to none of them.
  body.check_end();
  internal::finish(faces, path);
  return faces;
}

}  // namespace example_support
