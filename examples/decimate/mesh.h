// The mesh type of the decimation program: OpenMesh's triangle mesh with its default traits
// (float positions, no normals or colours stored).
#pragma once

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

namespace decimate {

using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;

}  // namespace decimate
