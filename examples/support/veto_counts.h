// What a constrained decimation counts: the vetoes, by the kind of constraint that gave them, and
// the permissions it combines. The OpenMesh decimater's module and the CGAL program's modifier
// both count this way; each names its candidate collapses by its own index (a halfedge, an edge).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "modifier_common/collapse_permissions.h"

namespace example_support {

// The constraints that can veto a collapse, numbered as the reports list them. A collapse is
// checked against them in that order, except that feature lines come right after immutable edges.
enum class ConstraintKind : int {
  IMMUABLE_VERTEX = 0,     // the removed vertex must not change
  IMMUABLE_EDGE = 1,       // an edge at the removed vertex must keep both ends
  FORBIDDEN_EDGE = 2,      // the collapse would join two vertices that must not share an edge
  FORBIDDEN_TRIANGLE = 3,  // the collapse would make a face that must not exist
  FEATURE_LINE = 4,        // the collapse would take a vertex off its feature line, or fold the line
};
inline constexpr int CONSTRAINT_KINDS = 5;

// What a constraint allows for the collapse of an edge {v0, v1}: `FIRST` is v0 merged into v1 (the
// collapse the decimater asks about), `SECOND` is v1 merged into v0.
using Permission = vorel::ALLOWED_COLLAPSE_EDGE_VERTEX;

// Returns the permission that allows the first collapse when `first` holds and the second when
// `second` holds.
inline Permission permission(bool first, bool second) {
  return static_cast<Permission>((first ? 1 : 0) | (second ? 2 : 0));
}

// Returns whether `allowed` lets v0 merge into v1.
inline bool allows_first(Permission allowed) { return (static_cast<int>(allowed) & 1) != 0; }

// Vetoes by kind, each candidate collapse counted once, under the kind that vetoed it first.
class VetoCounts {
 public:
  // Forgets every count, for `candidates` candidate collapses numbered from 0.
  void prepare(std::size_t candidates) { counted_.assign(candidates, false); }
  // Counts a veto of `candidate` under `kind`, unless it was counted before.
  void count(std::size_t candidate, ConstraintKind kind) {
    if (counted_[candidate]) return;
    counted_[candidate] = true;
    ++vetoes_[static_cast<int>(kind)];
  }
  // Returns the number of candidates `kind` vetoed first.
  std::size_t of(ConstraintKind kind) const { return vetoes_[static_cast<int>(kind)]; }

 private:
  std::vector<bool> counted_;
  std::array<std::size_t, CONSTRAINT_KINDS> vetoes_{};
};

}  // namespace example_support
