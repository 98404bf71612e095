// Walks a modifier through a typical history: vertices 3 and 5 merge into 7, then 7 is removed.
// After each step it prints what every earlier vertex resolves to.
#include <cstdio>
#include <initializer_list>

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

}  // namespace

int main() {
  vorel::TravikModifierCommonLibrary::initialize();

  Modifier modifier;
  print_vertices("nothing recorded:", modifier);
  modifier.set_updated_vertex({7, {3, 5}});
  print_vertices("3 and 5 merged into 7:", modifier);
  modifier.set_updated_vertex({vorel::NO_INDEX, {7}});
  print_vertices("7 removed:", modifier);
  return 0;
}
