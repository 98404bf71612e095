#include "mesh_constraints.h"

#include <algorithm>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"
#include "input_error.h"

namespace example_support {
namespace {

using Copies = std::vector<std::vector<std::uint32_t>>;

std::array<std::uint32_t, 2> sorted(std::uint32_t a, std::uint32_t b) {
  return {std::min(a, b), std::max(a, b)};
}

std::array<std::uint32_t, 3> sorted(std::array<std::uint32_t, 3> t) {
  std::sort(t.begin(), t.end());
  return t;
}

// Returns the edges of `triangles`, each with its smaller end first.
absl::flat_hash_set<std::array<std::uint32_t, 2>> edges_of(const std::vector<Triangle>& triangles) {
  absl::flat_hash_set<std::array<std::uint32_t, 2>> edges;
  for (const Triangle& t : triangles) {
    for (int i = 0; i < 3; ++i) edges.insert(sorted(t[i], t[(i + 1) % 3]));
  }
  return edges;
}

// Throws at the first forbidden edge or triangle of `file` that the mesh has, and at the first
// immutable edge that it has not, in file numbering.
void check_against(const ConstraintsFile& file, const std::vector<std::uint32_t>& origin,
                   const std::vector<Triangle>& triangles) {
  absl::flat_hash_set<std::array<std::uint32_t, 2>> edges;
  absl::flat_hash_set<std::array<std::uint32_t, 3>> faces;
  for (const Triangle& t : triangles) {
    const std::array<std::uint32_t, 3> o{origin[t[0]], origin[t[1]], origin[t[2]]};
    for (int i = 0; i < 3; ++i) edges.insert(sorted(o[i], o[(i + 1) % 3]));
    faces.insert(sorted(o));
  }
  for (const auto& [vertices, line] : file.edges) {
    if (edges.contains(sorted(vertices[0], vertices[1]))) {
      throw InputError(file.path, line,
                       absl::StrCat("forbidden edge ", vertices[0], " ", vertices[1],
                                    " is an edge of the input mesh"));
    }
  }
  for (const auto& [vertices, line] : file.immutable_edges) {
    if (!edges.contains(sorted(vertices[0], vertices[1]))) {
      throw InputError(file.path, line,
                       absl::StrCat("immutable edge ", vertices[0], " ", vertices[1],
                                    " is not an edge of the input mesh"));
    }
  }
  for (const auto& [vertices, line] : file.triangles) {
    if (faces.contains(sorted(vertices))) {
      throw InputError(file.path, line,
                       absl::StrCat("forbidden triangle ", vertices[0], " ", vertices[1], " ",
                                    vertices[2], " is a face of the input mesh"));
    }
  }
}

// The most mesh entries a constraints file may stand for, per vertex of the mesh and entry of the
// file: a file vertex has a copy for every non-manifold face around it, and an entry stands for
// every combination of its vertices' copies, so a small file on a mesh built to have many copies
// could otherwise stand for billions of entries.
constexpr std::uint64_t kSpreadPerInput = 16;

// Throws at the first entry of `file` after which the entries spread over the copies in `all`
// exceed `limit` in all.
void check_spread(const ConstraintsFile& file, const Copies& all, std::uint64_t limit) {
  std::uint64_t total = 0;
  const auto add = [&](const auto& entry, const char* kind) {
    std::uint64_t count = 1;
    for (std::uint32_t v : entry.vertices) {
      const std::uint64_t copies = all[v].size();
      count = copies != 0 && count > limit / copies ? limit + 1 : count * copies;
    }
    total += count;
    if (total > limit) {
      throw InputError(file.path, entry.line,
                       absl::StrCat("this ", kind, " and the ones before it stand for more than ",
                                    limit, " entries over the copies of non-manifold vertices"));
    }
  };
  for (const auto& entry : file.vertices) add(entry, "immutable vertex");
  for (const auto& entry : file.edges) add(entry, "forbidden edge");
  for (const auto& entry : file.triangles) add(entry, "forbidden triangle");
  for (const auto& entry : file.immutable_edges) add(entry, "immutable edge");
}

}  // namespace

FileConstraints on_mesh(const ConstraintsFile& file, const std::vector<std::uint32_t>& origin,
                        const std::vector<Triangle>& triangles) {
  check_against(file, origin, triangles);
  Copies all(origin.size());  // for every file vertex, the mesh vertices that stand for it
  for (std::uint32_t v = 0; v < origin.size(); ++v) all[origin[v]].push_back(v);
  const std::size_t listed = file.vertices.size() + file.edges.size() + file.triangles.size() +
                             file.immutable_edges.size();
  check_spread(file, all, kSpreadPerInput * (origin.size() + listed));
  FileConstraints entries;
  for (const auto& entry : file.vertices) {
    for (std::uint32_t v : all[entry.vertices[0]]) entries.immutable_vertices.push_back(v);
  }
  for (const auto& entry : file.edges) {
    for (std::uint32_t a : all[entry.vertices[0]]) {
      for (std::uint32_t b : all[entry.vertices[1]]) entries.forbidden_edges.push_back({a, b});
    }
  }
  for (const auto& entry : file.triangles) {
    for (std::uint32_t a : all[entry.vertices[0]]) {
      for (std::uint32_t b : all[entry.vertices[1]]) {
        for (std::uint32_t c : all[entry.vertices[2]]) {
          entries.forbidden_triangles.push_back({a, b, c});
        }
      }
    }
  }
  if (!file.immutable_edges.empty()) {
    const absl::flat_hash_set<std::array<std::uint32_t, 2>> edges = edges_of(triangles);
    for (const auto& entry : file.immutable_edges) {
      for (std::uint32_t a : all[entry.vertices[0]]) {
        for (std::uint32_t b : all[entry.vertices[1]]) {
          if (edges.contains(sorted(a, b))) entries.immutable_edges.push_back({a, b});
        }
      }
    }
  }
  entries.listed = {file.vertices.size(), file.edges.size(), file.triangles.size(),
                    file.immutable_edges.size(), entries.immutable_edges.size()};
  return entries;
}

ListedCounts add_file_constraints(const ConstraintsFile& file,
                                  const std::vector<std::uint32_t>& origin,
                                  const std::vector<Triangle>& triangles,
                                  MeshConstraints& constraints) {
  const FileConstraints listed = on_mesh(file, origin, triangles);
  const auto append = [](auto& to, const auto& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  append(constraints.immutable_vertices, listed.immutable_vertices);
  append(constraints.immutable_edges, listed.immutable_edges);
  append(constraints.forbidden_edges, listed.forbidden_edges);
  append(constraints.forbidden_triangles, listed.forbidden_triangles);
  return listed.listed;
}

}  // namespace example_support
