// The lines of the example programs' reports that mean the same in each: the input and what
// building its mesh did, the output's size, the constraints and vetoes of a decimation, its time
// spent on bookkeeping, the shape measures, the files written, and the verdict of the check.
//
// Each line starts with its label in a column of fourteen ("output:       "); a continuation line
// leaves the label blank. A program's own lines follow the same layout.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "mesh_constraints.h"
#include "mesh_quality.h"
#include "veto_counts.h"

namespace example_support {

// Returns `seconds` as milliseconds with one decimal ("12.5 ms").
std::string milliseconds(double seconds);

// The input as the report describes it: the file (or what was generated) and what building a
// mesh from its faces left out, turned and copied.
struct InputReport {
  std::string source;
  std::size_t file_vertices = 0, triangles = 0;
  std::size_t faces = 0, polygons = 0;  // the file's faces, of them with more than three corners
  std::size_t unused = 0, degenerate = 0, duplicate = 0, reoriented = 0;
  std::size_t copied_faces = 0, copied_vertices = 0;
};

// Prints "input:" with the vertex and triangle counts and the source, then a line for each thing
// the building did, when it did it.
void report_input(const InputReport& input, std::ostream& out);

// Prints "output:" with the counts, and the path the mesh was written to, if any.
void report_output(std::size_t vertices, std::size_t triangles, const std::string& path,
                   std::ostream& out);

// Prints a decimation's "constraints:" line: `border` vertices, the listed ones, `features`
// vertices, the feature edges of `constraints` and how they are kept (as lines or whole), the
// forbidden edges and triangles as the file listed them.
void report_constraints(std::size_t border, const ListedCounts& listed, std::size_t features,
                        const MeshConstraints& constraints, std::ostream& out);

// Prints a decimation's "collapses:" and "vetoed:" lines, the vetoes by `ConstraintKind`, and
// says what each veto counts (`counted`: "candidate collapses, each counted once").
void report_collapses(std::size_t collapses,
                      const std::array<std::size_t, CONSTRAINT_KINDS>& vetoes, const char* counted,
                      std::ostream& out);

// Prints "decimating:" and "bookkeeping:", the time resolving every input vertex took against
// the decimation's. Recording each collapse is part of decimating: the adapters read no clock per
// collapse.
void report_bookkeeping(double decimating, double resolving, std::ostream& out);

// What a program's check of its result found.
struct Verdict {
  MeshQuality input, output;        // the shape measures, the output's with its new faults
  std::vector<std::string> faults;  // one line each
};

// A file the report names, when it was written: its label ("vertex map") and its path (empty:
// not written).
using WrittenFile = std::pair<const char*, std::string>;

// Prints the end of every report: "shape:", the fold-overs and degenerate triangles of the input
// and the output and how many of the output's are new; a line for each written
// file of `files`; and the verdict, "check: ok (`checked`)" when there are no faults, otherwise
// their number, with each fault on `err` after "`program`: violation: ". Returns the exit code: 0
// without faults, 1 with.
int report_verdict(const Verdict& verdict, const std::vector<WrittenFile>& files,
                   const char* checked, const char* program, std::ostream& out, std::ostream& err);

}  // namespace example_support
