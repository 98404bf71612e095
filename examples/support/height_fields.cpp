/*
 * Fills square grids of heights in memory and writes them out as OBJ or OFF text. Both generators
 * start from a zeroed grid and overwrite its heights. Both writers emit the vertices first, in the
 * row-by-row order that `at` numbers them, so the corner indices of the quads that follow match
 * the vertex lines.
 */
#include "height_fields.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <random>

#include "absl/strings/str_format.h"

namespace example_support {
namespace {

HeightField flat_field(int cells, double spacing) {
  assert(cells >= 1 && spacing > 0.0);
  HeightField field;
  field.cells = cells;
  field.spacing = spacing;
  field.heights.assign(static_cast<std::size_t>(cells + 1) * (cells + 1), 0.0);
  return field;
}

// Rows of cells + 1 vertices lie one after another: with cells = 2, vertex (1, 2) is at 2 * 3 + 1
// = 7.
std::size_t at(const HeightField& field, int i, int j) {
  return static_cast<std::size_t>(j) * (field.cells + 1) + i;
}

// Appends the vertex lines of `field`, each starting with `prefix`.
void append_vertices(std::string& text, const HeightField& field, const char* prefix) {
  for (int j = 0; j <= field.cells; ++j) {
    for (int i = 0; i <= field.cells; ++i) {
      absl::StrAppendFormat(&text, "%s%.9g %.9g %.9g\n", prefix, i * field.spacing,
                            j * field.spacing, field.heights[at(field, i, j)]);
    }
  }
}

// Returns the corners of quad (i, j), counter-clockwise seen from above, counted from 0.
std::array<std::size_t, 4> quad(const HeightField& field, int i, int j) {
  return {at(field, i, j), at(field, i + 1, j), at(field, i + 1, j + 1), at(field, i, j + 1)};
}

}  // namespace

HeightField modular_field(int cells, double spacing, double amplitude) {
  HeightField field = flat_field(cells, spacing);
  for (int j = 0; j <= cells; ++j) {
    // Multiplying by `amplitude` first keeps the division by 7 in floating point: vertex (2, 5)
    // gets 10 mod 7 = 3, so 3/7 of the amplitude.
    for (int i = 0; i <= cells; ++i) field.heights[at(field, i, j)] = amplitude * ((i * j) % 7) / 7;
  }
  return field;
}

HeightField random_field(int cells, double spacing, double amplitude, std::uint32_t seed) {
  HeightField field = flat_field(cells, spacing);
  // The engine's sequence is fixed by the standard; the distributions' are not, so the uniform
  // value is made from its 32 bits here.
  std::mt19937 engine(seed);
  // Scaling by 2^-32 maps the engine's largest value, 2^32 - 1, to just below 1, so `amplitude`
  // itself is not reached.
  for (double& height : field.heights) height = amplitude * (engine() * 0x1p-32);
  return field;
}

std::string field_as_obj(const HeightField& field) {
  std::string text = absl::StrFormat("# height field, %d x %d quads\n", field.cells, field.cells);
  append_vertices(text, field, "v ");
  for (int j = 0; j < field.cells; ++j) {
    for (int i = 0; i < field.cells; ++i) {
      const auto q = quad(field, i, j);
      // OBJ counts vertices from 1, while `quad` counts from 0.
      absl::StrAppendFormat(&text, "f %d %d %d %d\n", q[0] + 1, q[1] + 1, q[2] + 1, q[3] + 1);
    }
  }
  return text;
}

std::string field_as_off(const HeightField& field) {
  const auto [low, high] = std::minmax_element(field.heights.begin(), field.heights.end());
  // A flat field would divide by zero below; with 1 instead, each of its quads gets shade 0.
  const double range = *high > *low ? *high - *low : 1.0;
  std::string text = absl::StrFormat("OFF\n%d %d 0\n", field.heights.size(),
                                     field.cells * field.cells);
  append_vertices(text, field, "");
  for (int j = 0; j < field.cells; ++j) {
    for (int i = 0; i < field.cells; ++i) {
      const auto q = quad(field, i, j);
      double mean = 0.0;
      for (std::size_t corner : q) mean += field.heights[corner] / 4;
      // Adding 0.5 before the cast rounds to nearest: a mean halfway up gives 127.5 + 0.5 = 128,
      // hence the colour 128 96 127.
      const int shade = static_cast<int>(255 * (mean - *low) / range + 0.5);
      absl::StrAppendFormat(&text, "4 %d %d %d %d %d %d %d\n", q[0], q[1], q[2], q[3], shade,
                            96, 255 - shade);
    }
  }
  return text;
}

}  // namespace example_support
