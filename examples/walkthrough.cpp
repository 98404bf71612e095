// Walks a modifier through a typical history: vertices 3 and 5 merge into 7, then 7 is removed.
// After each step it prints what every earlier vertex resolves to, and what becomes of the
// forbidden edge {3, 9}, which the list keeps under its old indices: asked as {7, 9} after the
// merge, it is still forbidden; once 7 is removed, filtering drops it.
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "modifier_common/constraints.h"
#include "modifier_common/library.h"
#include "modifier_common/vertices_modifier.h"

namespace {

// A concrete modifier derives from the update table; recording is public, cleaning protected.
class Modifier : public vorel::VerticesModifier {};

void print_vertices(const char* step, const Modifier& modifier) {
  std::printf("%s\n", step);
  for (vorel::index_type vertex : {3u, 5u, 7u, 9u}) {
    const std::optional<vorel::index_type> now = modifier.updated_vertex(vertex);
    if (now) {
      std::printf("  vertex %u is now vertex %u\n", vertex, *now);
    } else {
      std::printf("  vertex %u was removed\n", vertex);
    }
  }
}

// Asks whether the edge {a, b} is forbidden, in the modifier's current numbering.
void ask(const vorel::ForbiddenEdges& forbidden, vorel::index_type a, vorel::index_type b,
         const Modifier& modifier) {
  try {
    const bool answer = forbidden.is_forbidden({a, b}, modifier);
    std::printf("  is {%u, %u} forbidden? %s\n", a, b, answer ? "yes" : "no");
  } catch (const std::bad_optional_access&) {
    std::printf(
        "  is {%u, %u} forbidden? the query throws std::bad_optional_access: a vertex it "
        "meets was removed\n",
        a, b);
  }
}

}  // namespace

int main() {
  vorel::TravikModifierCommonLibrary::initialize();

  Modifier modifier;
  vorel::ForbiddenEdges forbidden;
  forbidden.add({9, 3});  // stored as {3, 9}, and never renumbered
  print_vertices("nothing recorded, edge {3, 9} forbidden:", modifier);
  ask(forbidden, 3, 9, modifier);
  ask(forbidden, 7, 9, modifier);

  modifier.set_updated_vertex({7, {3, 5}});
  print_vertices("3 and 5 merged into 7:", modifier);
  // The stored {3, 9} resolves to {7, 9}: the constraint followed vertex 3 into 7.
  ask(forbidden, 7, 9, modifier);
  ask(forbidden, 9, 3, modifier);  // the old numbering gives the same answer
  ask(forbidden, 5, 9, modifier);  // 5 is 7 now, too
  ask(forbidden, 7, 8, modifier);

  modifier.set_updated_vertex({vorel::NO_INDEX, {7}});
  print_vertices("7 removed:", modifier);
  // Asking now would throw: the stored edge's vertex 3 resolves to nothing.
  ask(forbidden, 8, 9, modifier);
  forbidden.filter(7, modifier);
  std::printf("  filter(7) dropped the edge whose vertex 3 is gone: the list is %s\n",
              forbidden.empty() ? "empty" : "not empty");
  ask(forbidden, 8, 9, modifier);
  return 0;
}
