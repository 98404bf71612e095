// Uses the installed package the way a client module does: initialize, record, resolve (one index,
// then a plain vector of them), and catch the library's exception as the framework's. Nothing here
// names abseil.
#include <cstdio>
#include <string>
#include <vector>

#include "modifier_common/library.h"
#include "modifier_common/vertices_modifier.h"

namespace {

struct Modifier : vorel::VerticesModifier {};

}  // namespace

int main() {
  vorel::TravikModifierCommonLibrary::initialize();
  Modifier modifier;
  modifier.set_updated_vertex({7, {3, 5}});
  modifier.set_updated_vertex({vorel::NO_INDEX, {7}});
  std::vector<vorel::index_type> buffer{3, 4, 5};
  modifier.updated_vertices(buffer);
  const bool ok = !modifier.updated_vertex(3) && modifier.updated_vertex(4) == 4u &&
                  buffer == std::vector<vorel::index_type>{vorel::NO_INDEX, 4, vorel::NO_INDEX};
  try {
    throw vorel::TravikModifierCommonException{"from a client"};
  } catch (const vorel::QuandrelException& error) {
    if (std::string(error.what()) != "from a client") return 1;
  }
  std::puts(ok ? "consumer: ok" : "consumer: wrong answer");
  return ok ? 0 : 1;
}
