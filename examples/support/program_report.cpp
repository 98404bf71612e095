/*
 * Formats the report from counts, times and verdicts that the caller has already gathered; nothing
 * is measured here. The printing functions start their lines through one helper that keeps the
 * label column aligned, and an empty label continues the line above. The report goes to `out`,
 * while the text of each fault goes to `err`. The functions share no state, so the order of the
 * report is the order of the caller's calls.
 */
#include "program_report.h"

#include <algorithm>
#include <iomanip>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "decimation_check.h"

namespace example_support {
namespace {

// Starts a line with `label` in the report's first column.
std::ostream& line(std::ostream& out, const std::string& label) {
  // `setw` holds for the label alone, but `left` would stay set on the stream, so `right` is put
  // back for what follows. The width is a minimum: a label of more than fourteen characters is
  // printed whole and pushes its line out.
  return out << std::left << std::setw(14) << label << std::right;
}

}  // namespace

std::string milliseconds(double seconds) { return absl::StrFormat("%.1f ms", seconds * 1000.0); }

void report_input(const InputReport& input, std::ostream& out) {
  line(out, "input:") << input.file_vertices << " vertices, " << input.triangles << " triangles ("
                      << input.source << ")\n";
  if (input.polygons > 0) {
    line(out, "") << input.polygons << " of " << input.faces
                  << " faces had more than three corners, split into triangles\n";
  }
  if (input.unused > 0) {
    line(out, "") << input.unused
                  << " vertices in no face: not counted by the target, removed unless "
                     "constrained\n";
  }
  // The sum is tested because both counts share one line: if either is above zero both are
  // printed, the other as 0.
  if (input.degenerate + input.duplicate > 0) {
    line(out, "") << "left out: " << input.degenerate
                  << " degenerate triangles (a repeated vertex), " << input.duplicate
                  << " duplicate triangles (the corners of an earlier one)\n";
  }
  if (input.reoriented > 0) {
    line(out, "") << input.reoriented
                  << " triangles turned to face the way of their connected piece\n";
  }
  if (input.copied_faces > 0) {
    line(out, "") << input.copied_faces
                  << " triangles meet the others at a non-manifold edge or vertex: added on "
                  << input.copied_vertices
                  << " copies of their corners (the map and constraints keep the file's "
                     "numbering)\n";
  }
}

void report_output(std::size_t vertices, std::size_t triangles, const std::string& path,
                   std::ostream& out) {
  line(out, "output:") << vertices << " vertices, " << triangles << " triangles";
  if (!path.empty()) out << " -> " << path;
  out << "\n";
}

// The subtraction is clamped because the counts are unsigned: 10 immutable edges with 4 from the
// file leave 6 features, while 3 with 4 give 0 instead of wrapping round to a huge number.
void report_constraints(std::size_t border, const ListedCounts& listed, std::size_t features,
                        const MeshConstraints& constraints, std::ostream& out) {
  // The file's immutable edges are kept whole beside the features, and counted apart.
  const std::size_t kept_features =
      constraints.immutable_edges.size() - std::min(constraints.immutable_edges.size(),
                                                    listed.mesh_immutable_edges);
  // `line_edges` alone decides the wording, so a run without any feature edges reads "0 feature
  // edges (kept whole)".
  const std::string feature_edges =
      constraints.line_edges.empty()
          ? absl::StrCat(kept_features, " feature edges (kept whole)")
          : absl::StrCat(constraints.line_edges.size(),
                         " feature edges (lines simplified along themselves)");
  line(out, "constraints:") << border << " border vertices, " << listed.vertices << " listed and "
                            << features << " feature vertices, " << feature_edges << ", "
                            << listed.edges << " forbidden edges, " << listed.triangles
                            << " forbidden triangles";
  // This is the `immutable_edges` count of `listed`, not the `mesh_immutable_edges` count
  // subtracted above.
  if (listed.immutable_edges > 0) out << ", " << listed.immutable_edges << " immutable edges";
  out << "\n";
}

void report_collapses(std::size_t collapses,
                      const std::array<std::size_t, CONSTRAINT_KINDS>& vetoes, const char* counted,
                      std::ostream& out) {
  line(out, "collapses:") << collapses << "\n";
  // The vetoes are read by position, so these phrases must stay in the order of `ConstraintKind`;
  // a change to that order has to be made here too.
  line(out, "vetoed:") << vetoes[0] << " by immutable vertices, " << vetoes[1]
                       << " by feature edges, " << vetoes[2] << " by forbidden edges, " << vetoes[3]
                       << " by forbidden triangles, " << vetoes[4] << " by feature lines ("
                       << counted << ")\n";
}

void report_bookkeeping(double decimating, double resolving, std::ostream& out) {
  line(out, "decimating:") << milliseconds(decimating) << "\n";
  // The floor of a nanosecond keeps a decimating time of zero from dividing by zero. For example,
  // 0.002 s of resolving against 0.05 s of decimating prints "2.0 ms" and "4.0%".
  line(out, "bookkeeping:") << milliseconds(resolving) << " resolving every input vertex, "
                            << absl::StrFormat("%.1f%%", 100.0 * resolving / std::max(decimating, 1e-9))
                            << " of the decimating time (recording each collapse is part of "
                               "decimating)\n";
}

int report_verdict(const Verdict& verdict, const std::vector<WrittenFile>& files,
                   const char* checked, const char* program, std::ostream& out, std::ostream& err) {
  // The shape and the written files come before the verdict is looked at, so a failed check still
  // reports both.
  line(out, "shape:") << shape_line(verdict.input, verdict.output) << "\n";
  for (const auto& [label, path] : files) {
    // The label is a plain character pointer, so it becomes a string before the colon can be
    // appended.
    if (!path.empty()) line(out, std::string(label) + ":") << path << "\n";
  }
  if (verdict.faults.empty()) {
    line(out, "check:") << "ok (" << checked << ")\n";
    return 0;
  }
  // `out` gets only the number of faults; a caller that keeps the report but drops `err` loses
  // what they were.
  line(out, "check:") << "FAILED, " << verdict.faults.size() << " faults\n";
  for (const std::string& fault : verdict.faults) {
    err << program << ": violation: " << fault << "\n";
  }
  return 1;
}

}  // namespace example_support
