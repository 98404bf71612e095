// Deterministic workloads for the benchmarks: triangle meshes (generated, or read from OBJ files)
// and the sequence of vertex collapses a decimator makes on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modifier_common/mapping.h"

namespace bench {

using vorel::index_type;

struct TriangleMesh {
  std::vector<float> positions;     // x, y, z per vertex
  std::vector<index_type> indices;  // three corners per triangle
  std::size_t vertex_count() const { return positions.size() / 3; }
};

// One collapse: `removed` was merged into its neighbour `kept`.
struct Collapse {
  index_type kept;
  index_type removed;
};

struct CollapseTrace {
  std::string name;
  TriangleMesh mesh;
  std::vector<Collapse> collapses;
};

// Returns a grid of about `vertices` vertices, each quad split into two triangles.
TriangleMesh make_grid_mesh(std::size_t vertices);

// Reads a triangle mesh file (OBJ, OFF, PLY, STL). Returns an empty mesh when it can't be read.
TriangleMesh read_mesh_file(const std::string& path);

// Collapses random edges of `mesh` as a decimator would (an alive vertex merged into an alive
// neighbour) until `removed_fraction` of the vertices are gone. Deterministic for a given seed.
std::vector<Collapse> make_collapse_trace(const TriangleMesh& mesh, double removed_fraction,
                                          std::uint64_t seed);

// A collapse trace whose indices are not those of one mesh. `indices` holds every index the
// collapses name and the other indices of the mesh they came from, in the mesh's order.
struct SparseTrace {
  std::string name;
  std::vector<Collapse> collapses;
  std::vector<index_type> indices;
};

// Returns the sparse traces, made from the 500k grid's trace: its indices scattered over the whole
// 32-bit range, and the trace as it is with a few collapses of indices near 2^32 mixed in. Built
// once, on first use.
const std::vector<SparseTrace>& sparse_traces();

// Returns the traces the benchmarks run on: generated meshes of 35k, 500k and 1M vertices, then the
// meshes found in the shared mesh folder (none when it is missing). Built once, on first use.
const std::vector<CollapseTrace>& collapse_traces();

}  // namespace bench
