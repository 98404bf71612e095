/*
 * Rechecks a finished decimation from plain arrays and gathers the faults as text. The vertex map
 * is checked first, since the later steps use its values as indices into the output; when its size
 * or range is wrong, the constraints and feature lines are not looked at. The shape measures are a
 * separate path: the marks that `input_shape` puts on input vertices are carried through the same
 * map by `output_shape`, and `shape_line` prints both results together.
 */
#include "decimation_check.h"

#include <algorithm>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"
#include "feature_lines.h"
#include "vertex_names.h"

namespace example_support {
namespace {

// Marks an output vertex that no kept input vertex has claimed yet.
constexpr std::uint32_t NONE = UINT32_MAX;

// The edges and faces of the output, for lookups by their corners.
struct OutputIndex {
  absl::flat_hash_set<std::array<long long, 2>> edges;
  absl::flat_hash_set<std::array<long long, 3>> faces;

  // An edge shared by two triangles is inserted twice and stored once, so the sets answer whether
  // something exists, not how often.
  explicit OutputIndex(const std::vector<Triangle>& triangles) {
    for (const Triangle& t : triangles) {
      for (int i = 0; i < 3; ++i) edges.insert(edge(t[i], t[(i + 1) % 3]));
      faces.insert(face(t[0], t[1], t[2]));
    }
  }
  // The smaller index goes first, so (7, 3) and (3, 7) both become {3, 7} and a lookup needs no
  // direction.
  static std::array<long long, 2> edge(long long a, long long b) {
    return {std::min(a, b), std::max(a, b)};
  }
  // Sorting drops the winding: corners 9, 5, 2 and 5, 2, 9 both become {2, 5, 9}, so a forbidden
  // triangle is found whichever way it faces.
  static std::array<long long, 3> face(long long a, long long b, long long c) {
    std::array<long long, 3> f{a, b, c};
    std::sort(f.begin(), f.end());
    return f;
  }
};

// Checks the map's size and range, and that the kept input vertices are the output vertices, one
// each. Returns false when the map can't be read further.
bool check_vertex_map(const std::vector<Point>& input_points,
                      const std::vector<Point>& output_points, const DecimationMap& map,
                      Survivors survivors, const Namer& name, std::vector<std::string>& faults) {
  const std::vector<long long>& to = map.vertex_map;
  const auto n_out = static_cast<long long>(output_points.size());
  // The loop below reads all three arrays with one index, so unequal sizes must end the check
  // here.
  if (to.size() != input_points.size() || map.kept.size() != to.size()) {
    faults.push_back("vertex map: not one entry per input vertex");
    return false;
  }
  // The map turned round for kept vertices: for each output vertex, the input vertex that claimed
  // it.
  std::vector<std::uint32_t> kept_for(output_points.size(), NONE);
  for (std::size_t v = 0; v < to.size(); ++v) {
    // Tested for merged vertices too, before the `kept` test, because the constraint checks index
    // the output with their values as well.
    if (to[v] < -1 || to[v] >= n_out) {
      faults.push_back(absl::StrCat("vertex map: input vertex ", name(v), " maps to ", to[v],
                                    ", not an output vertex"));
      return false;
    }
    // Any number of merged vertices may share an output vertex; only the kept ones must be one
    // each.
    if (!map.kept[v]) continue;
    if (to[v] < 0) {
      faults.push_back(absl::StrCat("vertex map: kept input vertex ", name(v), " maps to -1"));
    } else if (kept_for[to[v]] != NONE) {
      faults.push_back(absl::StrCat("vertex map: input vertices ", name(kept_for[to[v]]), " and ",
                                    name(v), " are both kept as output vertex ", to[v]));
    } else {
      kept_for[to[v]] = static_cast<std::uint32_t>(v);
      // The floats are compared exactly, with no tolerance: a survivor that stays must be an
      // unaltered copy.
      if (survivors == Survivors::STAY && output_points[to[v]] != input_points[v]) {
        faults.push_back(absl::StrCat("vertex map: kept input vertex ", name(v),
                                      " is not at its position in output vertex ", to[v]));
      }
    }
  }
  // Together with the clash test above this makes the match one to one. If input vertices 0 and 2
  // are both kept as output vertex 0 of two, the clash is one fault and the unclaimed output
  // vertex 1 another.
  for (std::size_t o = 0; o < kept_for.size(); ++o) {
    if (kept_for[o] == NONE) {
      faults.push_back(absl::StrCat("vertex map: output vertex ", o, " is no kept input vertex"));
    }
  }
  // True even when faults were added: every value is now -1 or a valid output index, which is all
  // that the later checks need.
  return true;
}

// Constraint indices are used on the map unchecked, so each must be below the input vertex count.
void check_constraints(const std::vector<Point>& input_points,
                       const std::vector<Point>& output_points, const OutputIndex& output,
                       const MeshConstraints& constraints, const DecimationMap& map,
                       const Namer& name, std::vector<std::string>& faults) {
  const std::vector<long long>& to = map.vertex_map;
  // Compares positions without asking for the `Survivors` mode, so these vertices are pinned even
  // where others may move.
  const auto check_immutable = [&](std::uint32_t v, const char* what) {
    // A vertex marked kept but mapped to -1 gets past the map check with a fault, so the sign is
    // tested before it becomes an index.
    if (!map.kept[v] || to[v] < 0) {
      faults.push_back(absl::StrCat(what, " ", name(v), " did not survive"));
    } else if (output_points[to[v]] != input_points[v]) {
      faults.push_back(absl::StrCat(what, " ", name(v), " moved"));
    }
  };
  for (std::uint32_t v : constraints.border_vertices) check_immutable(v, "border vertex");
  for (std::uint32_t v : constraints.immutable_vertices) check_immutable(v, "immutable vertex");
  for (const auto& [a, b] : constraints.immutable_edges) {
    // The `kept` tests matter: if both ends had merged into other vertices that share an edge, the
    // lookup alone would succeed.
    if (!map.kept[a] || !map.kept[b] || to[a] < 0 || to[b] < 0 ||
        !output.edges.contains(OutputIndex::edge(to[a], to[b]))) {
      faults.push_back(absl::StrCat("immutable edge ", name(a), " ", name(b), " is gone"));
    }
  }
  for (const auto& [a, b] : constraints.forbidden_edges) {
    // An edge with a removed end can't exist in the output.
    if (to[a] < 0 || to[b] < 0) continue;
    // Ends merged into one vertex count as a violation too: with 3 and 40 both mapped to 8 there
    // is no edge {8, 8} to find, so equality is tested by itself.
    if (to[a] == to[b] || output.edges.contains(OutputIndex::edge(to[a], to[b]))) {
      faults.push_back(
          absl::StrCat("forbidden edge ", name(a), " ", name(b), " exists in the output"));
    }
  }
  for (const auto& [a, b, c] : constraints.forbidden_triangles) {
    if (to[a] < 0 || to[b] < 0 || to[c] < 0) continue;
    // Merged corners get no case of their own here: 4, 4, 9 matches only an output triangle that
    // repeats vertex 4 as well.
    if (output.faces.contains(OutputIndex::face(to[a], to[b], to[c]))) {
      faults.push_back(absl::StrCat("forbidden triangle ", name(a), " ", name(b), " ", name(c),
                                    " exists in the output"));
    }
  }
}

}  // namespace

std::vector<std::string> check_decimation(const std::vector<Point>& input_points,
                                          const std::vector<Point>& output_points,
                                          const std::vector<Triangle>& output_triangles,
                                          const MeshConstraints& constraints,
                                          const DecimationMap& map, Survivors survivors,
                                          const std::vector<std::uint32_t>& names) {
  std::vector<std::string> faults;
  const Namer name{names};
  if (check_vertex_map(input_points, output_points, map, survivors, name, faults)) {
    check_constraints(input_points, output_points, OutputIndex(output_triangles), constraints, map,
                      name, faults);
    // Relies on the map check having passed, since it requires full-length arrays and values that
    // are -1 or valid output indices.
    for (std::string& fault : check_feature_lines(input_points, output_points, output_triangles,
                                                  constraints.line_edges, map.vertex_map, map.kept,
                                                  names)) {
      faults.push_back(std::move(fault));
    }
  }
  return faults;
}

InputShape input_shape(const std::vector<Point>& points, const std::vector<Triangle>& triangles) {
  return {measure_quality(points, triangles), fault_corners(points, triangles)};
}

MeshQuality output_shape(const InputShape& input, const std::vector<Point>& output_points,
                         const std::vector<Triangle>& output_triangles,
                         const std::vector<long long>& vertex_map) {
  // The marks are per input vertex while the measuring works on output vertices, so they are first
  // moved along the map into an array of the output's size.
  return measure_quality(
      output_points, output_triangles,
      carried_marks(input.fault_corners, vertex_map, output_points.size()));
}

// The counts of new faults are read from `output` alone, so it should be a result of
// `output_shape`, which takes the input's marks into account.
std::string shape_line(const MeshQuality& input, const MeshQuality& output) {
  return absl::StrCat(input.fold_overs, " fold-overs in, ", output.fold_overs, " out, ",
                      output.new_fold_overs, " of them new (faces meeting at more than ",
                      FOLD_OVER_DEGREES, " degrees, not next to one of the input's); ",
                      input.degenerate, " degenerate triangles in, ", output.degenerate, " out, ",
                      output.new_degenerate, " of them new");
}

}  // namespace example_support
