// Uses the installed package the way a client module does: initialize, record, resolve.
#include <cstdio>
#include <string>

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
  const bool ok = !modifier.updated_vertex(3) && modifier.updated_vertex(4) == 4u;
  try {
    throw vorel::TravikModifierCommonException{"from a client"};
  } catch (const vorel::QuandrelException& error) {
    if (std::string(error.what()) != "from a client") return 1;
  }
  std::puts(ok ? "consumer: ok" : "consumer: wrong answer");
  return ok ? 0 : 1;
}
