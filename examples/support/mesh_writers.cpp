/*
 * Encodes a mesh into the bytes of one of four formats, entirely in memory; saving them is left to
 * the caller. `encode_mesh` picks the encoder, and an attribute counts as present when its array
 * is not empty. Colours, normals and texture coordinates share the vertices' numbering, so a
 * present array needs an entry for each point. Two helpers go with it: one lists what the chosen
 * format would lose, the other computes vertex normals from the triangles.
 */
#include "mesh_writers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace example_support {
namespace {

// Floats are printed with as many digits as it takes to read back the same value.
constexpr int DIGITS = std::numeric_limits<float>::max_digits10;

// Appends the value's bytes as they lie in memory, which on a little-endian host is the order
// binary PLY and STL use. T must be trivially copyable.
template <class T>
void put(std::string& out, T value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  out.append(raw, sizeof value);
}

std::string encode_obj(const OutputMesh& mesh) {
  std::string out;
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    const Point& p = mesh.points[v];
    // Each `%.*g` takes its precision from the argument before the number, hence the repeated
    // DIGITS.
    absl::StrAppendFormat(&out, "v %.*g %.*g %.*g", DIGITS, p[0], DIGITS, p[1], DIGITS, p[2]);
    if (!mesh.colours.empty()) {
      const Colour& c = mesh.colours[v];
      // Colours follow the position on the same line, scaled from 0..255 to 0..1: 51 becomes 0.2.
      absl::StrAppendFormat(&out, " %.6g %.6g %.6g", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    }
    out += '\n';
  }
  for (const TexCoord& t : mesh.texcoords) {
    absl::StrAppendFormat(&out, "vt %.*g %.*g\n", DIGITS, t[0], DIGITS, t[1]);
  }
  for (const Point& n : mesh.normals) {
    absl::StrAppendFormat(&out, "vn %.6g %.6g %.6g\n", n[0], n[1], n[2]);
  }
  const bool t = !mesh.texcoords.empty(), n = !mesh.normals.empty();
  for (const Triangle& triangle : mesh.triangles) {
    out += 'f';
    for (std::uint32_t corner : triangle) {
      // OBJ counts from 1, and one number serves position, texture coordinate and normal because
      // all are per vertex. Corner 4 becomes "5/5/5" with both, "5/5" with texture coordinates,
      // and "5//5" with normals, where the empty slot keeps the normal in third place.
      const std::uint32_t k = corner + 1;
      if (t && n) {
        absl::StrAppend(&out, " ", k, "/", k, "/", k);
      } else if (t) {
        absl::StrAppend(&out, " ", k, "/", k);
      } else if (n) {
        absl::StrAppend(&out, " ", k, "//", k);
      } else {
        absl::StrAppend(&out, " ", k);
      }
    }
    out += '\n';
  }
  return out;
}

std::string encode_off(const OutputMesh& mesh) {
  // The prefix announces what each vertex line holds; with everything present it reads "STCNOFF".
  // The values below follow a different order from the letters: position, normal, colour, texture
  // coordinate. The last number of the counts is that of the edges, written as 0.
  std::string out = absl::StrCat(mesh.texcoords.empty() ? "" : "ST", mesh.colours.empty() ? "" : "C",
                                 mesh.normals.empty() ? "" : "N", "OFF\n", mesh.points.size(), " ",
                                 mesh.triangles.size(), " 0\n");
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    const Point& p = mesh.points[v];
    absl::StrAppendFormat(&out, "%.*g %.*g %.*g", DIGITS, p[0], DIGITS, p[1], DIGITS, p[2]);
    if (!mesh.normals.empty()) {
      const Point& n = mesh.normals[v];
      absl::StrAppendFormat(&out, " %.6g %.6g %.6g", n[0], n[1], n[2]);
    }
    if (!mesh.colours.empty()) {
      const Colour& c = mesh.colours[v];
      // Colours stay on the 0 to 255 scale here, unlike in OBJ.
      absl::StrAppend(&out, " ", c[0], " ", c[1], " ", c[2]);
    }
    if (!mesh.texcoords.empty()) {
      const TexCoord& t = mesh.texcoords[v];
      absl::StrAppendFormat(&out, " %.*g %.*g", DIGITS, t[0], DIGITS, t[1]);
    }
    out += '\n';
  }
  // Each face line begins with its number of corners, and indices count from 0.
  for (const Triangle& t : mesh.triangles) absl::StrAppend(&out, "3 ", t[0], " ", t[1], " ", t[2], "\n");
  return out;
}

std::string encode_ply(const OutputMesh& mesh) {
  std::string out = absl::StrCat("ply\nformat binary_little_endian 1.0\nelement vertex ",
                                 mesh.points.size(),
                                 "\nproperty float x\nproperty float y\nproperty float z\n");
  // A binary PLY body has no labels, so the properties must be declared in exactly the order the
  // vertex loop writes them. Changing one side without the other would shift every value after it.
  if (!mesh.normals.empty()) out += "property float nx\nproperty float ny\nproperty float nz\n";
  if (!mesh.colours.empty()) {
    out += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  }
  if (!mesh.texcoords.empty()) out += "property float s\nproperty float t\n";
  absl::StrAppend(&out, "element face ", mesh.triangles.size(),
                  "\nproperty list uchar int vertex_indices\nend_header\n");
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    for (float c : mesh.points[v]) put(out, c);
    if (!mesh.normals.empty()) {
      for (float c : mesh.normals[v]) put(out, c);
    }
    // Three raw bytes, matching the three uchar properties of the header.
    if (!mesh.colours.empty()) out.append(reinterpret_cast<const char*>(mesh.colours[v].data()), 3);
    if (!mesh.texcoords.empty()) {
      for (float c : mesh.texcoords[v]) put(out, c);
    }
  }
  // A face takes 13 bytes: a one-byte count and three four-byte indices. The header declares the
  // indices as int, so they must fit in 31 bits.
  for (const Triangle& t : mesh.triangles) {
    put(out, std::uint8_t{3});
    for (std::uint32_t corner : t) put(out, static_cast<std::int32_t>(corner));
  }
  return out;
}


std::string encode_stl(const OutputMesh& mesh) {
  // The fixed 80-byte header, padded with zeros; the title goes in without its terminator. It must
  // not begin with "solid", which readers take for the ASCII form.
  std::string out(80, '\0');
  const char title[] = "binary STL";
  std::memcpy(out.data(), title, sizeof title - 1);
  // The count precedes 50 bytes per triangle: twelve floats and a two-byte field. Two triangles
  // therefore make 80 + 4 + 100 = 184 bytes.
  put(out, static_cast<std::uint32_t>(mesh.triangles.size()));
  for (const Triangle& t : mesh.triangles) {
    const Point& a = mesh.points[t[0]];
    const Point& b = mesh.points[t[1]];
    const Point& c = mesh.points[t[2]];
    // In double: near the ends of the float range the products, and even the corners'
    // differences, overflow a float and the normal comes out NaN.
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = double{b[i]} - double{a[i]};
      v[i] = double{c[i]} - double{a[i]};
    }
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
    const double length =
        std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    Point n;
    // A triangle without area is still written, with a zero normal, so that the number of records
    // matches the count above.
    for (int i = 0; i < 3; ++i) n[i] = length > 0 ? static_cast<float>(cross[i] / length) : 0.0f;
    // `&n` is a pointer to non-const and the others are pointers to const; the cast gives the list
    // the single element type it needs.
    for (const Point* p : {static_cast<const Point*>(&n), &a, &b, &c}) {
      for (float x : *p) put(out, x);
    }
    // The attribute byte count that closes each record; 0 means no extra data.
    put(out, std::uint16_t{0});
  }
  return out;
}

}  // namespace

std::string encode_mesh(const OutputMesh& mesh, MeshFormat format) {
  switch (format) {
    case MeshFormat::OBJ:
      return encode_obj(mesh);
    case MeshFormat::OFF:
      return encode_off(mesh);
    case MeshFormat::PLY:
      return encode_ply(mesh);
    case MeshFormat::STL:
      return encode_stl(mesh);
  }
  return {};
}

// Pass the format given to `encode_mesh`: the other three encoders write all the attributes, so
// only STL can produce warnings. Vertex normals are not reported; STL has one normal per triangle,
// computed from its corners.
std::vector<std::string> dropped_attributes(const OutputMesh& mesh, MeshFormat format,
                                            const std::string& path) {
  std::vector<std::string> warnings;
  if (format != MeshFormat::STL) return warnings;
  const auto drop = [&](bool present, const char* what) {
    if (present) {
      warnings.push_back(absl::StrCat(path, ": STL holds no ", what, "; the input's are dropped"));
    }
  };
  drop(!mesh.colours.empty(), "vertex colours");
  drop(!mesh.texcoords.empty(), "texture coordinates");
  return warnings;
}

// Sums the cross products of the triangles around each vertex without normalising them first.
// Their length is twice the triangle's area, so larger triangles weigh more: a right triangle with
// legs of 2 adds a vector of length 4, one with legs of 1 a vector of length 1.
std::vector<Point> vertex_normals(const std::vector<Point>& points,
                                  const std::vector<Triangle>& triangles) {
  std::vector<std::array<double, 3>> sum(points.size(), {0.0, 0.0, 0.0});
  for (const Triangle& t : triangles) {
    const Point& a = points[t[0]];
    const Point& b = points[t[1]];
    const Point& c = points[t[2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
    for (std::uint32_t corner : t) {
      for (int i = 0; i < 3; ++i) sum[corner][i] += n[i];
    }
  }
  std::vector<Point> normals(points.size(), Point{0.0f, 0.0f, 0.0f});
  for (std::size_t v = 0; v < points.size(); ++v) {
    const double length =
        std::sqrt(sum[v][0] * sum[v][0] + sum[v][1] * sum[v][1] + sum[v][2] * sum[v][2]);
    // A vertex on no triangle, or one whose triangles cancel out, keeps the zero normal instead of
    // dividing 0 by 0.
    if (length == 0.0) continue;
    for (int i = 0; i < 3; ++i) normals[v][i] = static_cast<float>(sum[v][i] / length);
  }
  return normals;
}

}  // namespace example_support
