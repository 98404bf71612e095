// Small generated meshes and the helpers that run a program, shared by every example program's
// tests.
//
// The meshes are indexed face sets, so a test builds them into its program's own structure as the
// program builds a file it read (`example_openmesh::mesh_of`, `cgal_decimate::build_mesh`), or
// writes them as a file for the program to read. Their numbering and triangulation depend on their
// arguments alone.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "face_set.h"

namespace example_fixtures {

using example_support::FaceSet;
using example_support::Point;
using example_support::Triangle;

// Returns the flat grid of unit squares (`example_support::square_grid`): vertex (i, j) at
// (i, j, 0).
FaceSet flat_grid(int cells);

// Returns the grid of `cells` x `cells` squares over [-1, 1]^2 raised into a ridge along x = 0,
// with creases at x = 0 and x = +-0.25, and a gentle wave so that no collapse is free.
FaceSet ridge(int cells);

// Returns `faces` as OBJ text, positions as exactly as a float is written, triangle `reversed`
// (counted from 0), if any, written the wrong way round.
std::string obj_text(const FaceSet& faces, int reversed = -1);

// Returns edges that collapses tend to create: for every `stride`-th vertex p, each pair of its
// neighbours n < w that are not adjacent (collapsing p into n joins n and w).
std::vector<std::array<std::uint32_t, 2>> tempting_edges(const std::vector<Triangle>& triangles,
                                                         std::uint32_t stride);

// Returns triangles that collapses tend to create: for every `stride`-th triangle (p, q, r), each
// of its corners p in turn, and each neighbour n of p outside it that is not already adjacent to
// both q and r, the triangle (n, q, r) that collapsing p into n would make.
std::vector<std::array<std::uint32_t, 3>> tempting_triangles(const std::vector<Triangle>& triangles,
                                                             std::uint32_t stride);

// Returns a path in the temporary directory that no other test process uses.
std::string temp_path(const std::string& name);

// Writes `bytes` to `temp_path(name)` and returns that path.
std::string write_file(const std::string& name, const std::string& bytes);

// Returns the contents of the file at `path`, empty when there is none.
std::string contents(const std::string& path);

// Returns whether a file at `path` can be opened.
bool exists(const std::string& path);

// Returns whether the temporary directory holds a partial output file of a program run under a
// `temp_path` of this process.
bool partial_files_left();

// A program's entry point as its tests call it: `run_command_line`.
using ProgramMain = int (*)(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err);

// Runs `program` with `args`, quiet, and returns its exit code; stores what it printed on each
// stream in `out` and `err` when given.
int run_program(ProgramMain program, std::vector<std::string> args, std::string* out = nullptr,
                std::string* err = nullptr);

}  // namespace example_fixtures
