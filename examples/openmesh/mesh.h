// The mesh type of the OpenMesh programs, and what they ask of a mesh beyond OpenMesh's own calls:
// its plain arrays, whether an edge or a face is there, and its garbage collection with the
// renumbering it made.
//
// The mesh is OpenMesh's triangle mesh with its default traits (float positions, no normals or
// colours stored). Vertices are named by their index, as the support layer's arrays and the
// library's tables name them; a look-up by indices that are not vertices answers no.
#pragma once

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

#include <array>
#include <cstdint>
#include <vector>

#include "face_set.h"
#include "mesh_writers.h"

namespace example_openmesh {

using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;

// Links `triangles` into `mesh`, which holds their vertices and no face, as its faces in that order,
// when they make a surface OpenMesh holds as it is: no half-edge in two triangles, and the
// triangles at every vertex one fan. Builds in time linear in their number the mesh that adding
// them one by one with `add_face` builds, where each added edge walks the ring of its first end, a
// vertex in n triangles costing up to n^2 / 2 steps: the same faces, edges and half-edges, in the
// same numbering, with the same links; only a vertex inside the surface may start its ring at
// another of its half-edges. Returns false, changing nothing, for triangles that are not such a
// surface.
// Requires: no triangle repeats a vertex; every corner is a vertex of `mesh`.
bool link_surface(Mesh& mesh, const std::vector<example_support::Triangle>& triangles);

// Returns the triangles of `mesh`, by their vertex indices, in the order of its faces.
std::vector<example_support::Triangle> triangles_of(const Mesh& mesh);

// Returns the plain arrays of `mesh`: its points and its triangles.
example_support::OutputMesh arrays_of(const Mesh& mesh);

// Returns whether vertices `a` and `b` of `mesh` share an edge; false when either is negative or
// they are the same.
bool has_edge(const Mesh& mesh, long long a, long long b);

// Returns whether `mesh` has a face with the corners `a`, `b` and `c`, in either orientation.
bool has_face(const Mesh& mesh, long long a, long long b, long long c);

// Returns the indices of the edges of `mesh` between the ends of each of `ends`, ascending; a pair
// that is no edge is left out.
std::vector<unsigned> edge_indices(const Mesh& mesh,
                                   const std::vector<std::array<std::uint32_t, 2>>& ends);


// Removes the deleted elements of `mesh` and returns, for every vertex index before, its index
// after, or -1 for a deleted vertex. OpenMesh compacts by moving the last vertices into the holes,
// so the order changes; a temporary property follows the vertices to tell where each went.
std::vector<long long> collect_garbage(Mesh& mesh);

}  // namespace example_openmesh
