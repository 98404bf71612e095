// The rule a collapse keeps on a feature line, written once for the adapters of every framework.
//
// The line edges are a constraint list of the library, asked through the adapter's vertex table,
// so a line edge whose end was merged along the line resolves to the edge that took its place; the
// rule needs no bookkeeping of the lines besides that table. A vertex where lines meet or end is
// the adapter's to keep (it is an immutable vertex); the rule only concerns the vertices along a
// line.
#pragma once

#include "modifier_common/constraints.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"

namespace example_support {

// Returns whether merging vertex `removed` into its neighbour `kept` keeps every line in `lines`
// as it was, only shorter: `removed` is on no line, or the edge between them is a line edge and
// no other line neighbour of `removed` is joined to `kept` by a line edge already (which would fold
// the line onto itself, as in a loop of three). `neighbours` are the current neighbours of
// `removed`, and `index_of` gives the index of each; the indices are resolved through `modifier`.
template <class Neighbours, class IndexOf>
bool keeps_line(const vorel::ImmuableEdges& lines, const vorel::VerticesModifier& modifier,
                vorel::index_type removed, vorel::index_type kept, const Neighbours& neighbours,
                IndexOf index_of) {
  if (lines.empty() || !lines.involves(removed, modifier)) return true;
  const auto line_edge = [&](vorel::index_type a, vorel::index_type b) {
    return lines.is_immuable({a, b}, modifier);
  };
  if (!line_edge(removed, kept)) return false;
  for (const auto& neighbour : neighbours) {
    const vorel::index_type other = index_of(neighbour);
    if (other != kept && line_edge(removed, other) && line_edge(other, kept)) return false;
  }
  return true;
}

}  // namespace example_support
