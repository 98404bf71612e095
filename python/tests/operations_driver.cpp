// Runs a sequence of operations on the library's objects and prints one answer a line, for the
// Python tests to compare with the module's answers on the same sequence.
//
//   operations_driver < operations.txt
//   operations_driver simplify mesh.txt <target kind> <value> [quadric|volume]   (when the engine
//   is built; the placement is the quadrics' unless given)
//
// An operation is a line: a name and its indices, `x` for NO_INDEX. An answer is an index, `None`,
// a list `[a, b]` (-1 for a removed vertex in a resolved buffer), `True`/`False`, `ok`, or the kind
// of exception that took its place: `removed`, `invalid`, `cycle`.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modifier_common/collapse_permissions.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping_utilities.h"
#include "modifier_common/vertices_modifier.h"
#ifdef MODIFIER_COMMON_PYTHON_SIMPLIFY
#include "modifier_common/simplify.h"
#endif

namespace {

using vorel::index_type;
using vorel::NO_INDEX;

// The using declarations make the protected members public, so `run` can call them directly, and
// the object can still be passed wherever a VerticesModifier is expected.
struct Vertices : vorel::VerticesModifier {
  using VerticesModifier::clean_vertices_modifier;
  using VerticesModifier::vertices_clean_stamp;
};
struct Edges : vorel::EdgesModifier {
  using EdgesModifier::clean_edges_modifier;
};

std::string text(index_type index) { return index == NO_INDEX ? "None" : std::to_string(index); }
// The overloads rely on exact argument types. A plain int would convert equally well to index_type
// or bool and fail to compile as ambiguous.
std::string text(bool value) { return value ? "True" : "False"; }
template <class Range>
std::string text_list(const Range& range, bool removed_as_minus_one = false) {
  std::string out = "[";
  bool first = true;
  for (index_type index : range) {
    if (!first) out += ", ";
    first = false;
    // The && binds tighter than the conditional, so the flag matters for NO_INDEX alone: {3,
    // NO_INDEX} prints as [3, -1] with it and [3, None] without. An empty range prints [].
    out += removed_as_minus_one && index == NO_INDEX ? "-1" : text(index);
  }
  return out + "]";
}
std::string text(const vorel::MultiMapping<index_type>& mapping) {
  return "(" + text(mapping.new_index) + ", " + text_list(mapping.old_indices) + ")";
}

// The objects one sequence works on.
struct State {
  // This table is also handed to the constraint queries below, so earlier `record` and `clean`
  // lines are part of what those queries work from.
  Vertices vertices;
  Edges edges;
  vorel::ImmuableVertices immuable_vertices;
  vorel::ImmuableEdges immuable_edges;
  vorel::ForbiddenEdges forbidden_edges;
  vorel::ForbiddenTriangles forbidden_triangles;
  vorel::ForbiddenFacets forbidden_facets;
  std::vector<vorel::MultiMapping<index_type>> merges;
};

std::string run(State& s, const std::string& name, const std::vector<index_type>& a) {
  // These helpers read `a` when called, not here, so an operation with a single index never
  // touches the positions that `pair` or `triple` would need.
  auto pair = [&] { return std::array<index_type, 2>{a.at(0), a.at(1)}; };
  auto triple = [&] { return std::array<index_type, 3>{a.at(0), a.at(1), a.at(2)}; };
  auto multi = [&] {
    vorel::MultiMapping<index_type> mapping;
    mapping.new_index = a.at(0);
    // at(0) above has to run first: it throws on an empty list, which makes begin() + 1 valid
    // here. Indices 9 4 5 give new_index 9 with old_indices {4, 5}, and a lone 9 gives no old
    // indices.
    mapping.old_indices.assign(a.begin() + 1, a.end());
    return mapping;
  };
  auto facet = [&] { return absl::InlinedVector<index_type, 3>(a.begin(), a.end()); };
  // The comma operator runs the call, discards its result and returns "ok". If the call throws,
  // the caller prints the exception's kind instead.
  if (name == "record") return s.vertices.set_updated_vertex(multi()), "ok";
  if (name == "vertex") {
    const std::optional<index_type> now = s.vertices.updated_vertex(a.at(0));
    return now ? text(*now) : "None";
  }
  if (name == "vertices") {
    // updated_vertices rewrites its argument, and `a` is const, so a copy is resolved.
    std::vector<index_type> buffer = a;
    s.vertices.updated_vertices(buffer);
    return text_list(buffer, true);
  }
  // The left side of the comma finishes first, so the stamp printed is the one after this
  // cleaning.
  if (name == "clean") return s.vertices.clean_vertices_modifier(), std::to_string(s.vertices.vertices_clean_stamp());
  if (name == "edge_record") return s.edges.set_updated_edge(vorel::Mapping<index_type>{a.at(0), a.at(1)}), "ok";
  if (name == "edge_merge") return s.edges.set_updated_edge(multi()), "ok";
  if (name == "edge") return text_list(s.edges.updated_edge(a.at(0)));
  if (name == "edge_clean") return s.edges.clean_edges_modifier(), "ok";
  if (name == "iv_add") return s.immuable_vertices.add(a.at(0)), "ok";
  if (name == "iv_query") return text(s.immuable_vertices.is_immuable(a.at(0), s.vertices));
  if (name == "ie_add") return s.immuable_edges.add(pair()), "ok";
  if (name == "ie_query") return text(s.immuable_edges.is_immuable(pair(), s.vertices));
  if (name == "ie_involves") return text(s.immuable_edges.involves(a.at(0), s.vertices));
  if (name == "fe_add") return s.forbidden_edges.add(pair()), "ok";
  if (name == "fe_query") return text(s.forbidden_edges.is_forbidden(pair(), s.vertices));
  if (name == "fe_involves") return text(s.forbidden_edges.involves(a.at(0), s.vertices));
  if (name == "fe_filter") return s.forbidden_edges.filter(a.at(0), s.vertices), "ok";
  if (name == "ft_add") return s.forbidden_triangles.add(triple()), "ok";
  if (name == "ft_query") return text(s.forbidden_triangles.is_forbidden(triple(), s.vertices));
  if (name == "ft_involves") return text(s.forbidden_triangles.involves(a.at(0), s.vertices));
  if (name == "ft_filter") return s.forbidden_triangles.filter(a.at(0), s.vertices), "ok";
  if (name == "ff_add") return s.forbidden_facets.add(facet()), "ok";
  if (name == "ff_query") return text(s.forbidden_facets.is_forbidden(facet(), s.vertices));
  if (name == "ff_filter") return s.forbidden_facets.filter(a.at(0), s.vertices), "ok";
  if (name == "oriented") {
    const auto edge = vorel::ConstraintModifier::OrientedEdgeVertices(a.at(0), a.at(1)).updated(s.vertices);
    return edge.string();
  }
  if (name == "combine") {
    const auto merged = vorel::combined_allowed(static_cast<vorel::ALLOWED_COLLAPSE_EDGE_VERTEX>(a.at(0)),
                                                static_cast<vorel::ALLOWED_COLLAPSE_EDGE_VERTEX>(a.at(1)));
    return std::to_string(static_cast<int>(merged));
  }
  if (name == "merge_add") return s.merges.push_back(multi()), "ok";
  if (name == "merge") {
    // The fold stays in s.merges, so a later `merge` builds on it. All entries are printed with
    // nothing between them, as in (9, [1, 2])(7, [3]), and with no entries the answer is an empty
    // line.
    vorel::update_vertex_mappings(s.merges, multi());
    std::string out;
    for (const auto& mapping : s.merges) out += text(mapping);
    return out;
  }
  // A runtime_error matches none of the handlers in run_operations, so a misspelt name, or a blank
  // line, ends the program instead of yielding an answer.
  throw std::runtime_error("unknown operation " + name);
}

int run_operations() {
  vorel::TravikModifierCommonLibrary::initialize();
  State state;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    std::vector<index_type> indices;
    while (words >> word) indices.push_back(word == "x" ? NO_INDEX : static_cast<index_type>(std::stoul(word)));
    std::string answer;
    try {
      answer = run(state, name, indices);
    } catch (const std::bad_optional_access&) {
      answer = "removed";
    } catch (const std::invalid_argument&) {
      answer = "invalid";
    } catch (const std::logic_error&) {
      answer = "cycle";
    }
    std::cout << answer << '\n';
  }
  return 0;
}

#ifdef MODIFIER_COMMON_PYTHON_SIMPLIFY
// Reads "n m", n lines of x y z and m lines of three corners; simplifies the mesh in double
// precision to the target given, with the placement given; prints the output's counts, then the
// vertex map, and the time of the best of five runs on stderr.
int run_simplify(const char* path, const std::string& kind, double value,
                 const std::string& placement) {
  std::ifstream in(path);
  std::size_t n = 0, m = 0;
  in >> n >> m;
  std::vector<double> positions(3 * n);
  std::vector<std::uint32_t> triangles(3 * m);
  for (double& p : positions) in >> p;
  for (std::uint32_t& t : triangles) in >> t;
  if (!in) {
    std::cerr << "cannot read " << path << '\n';
    return 2;
  }
  vorel::SimplifyMesh mesh;
  mesh.positions_double = positions.data();
  mesh.vertex_count = n;
  mesh.triangles = triangles.data();
  mesh.triangle_count = m;
  vorel::SimplifyOptions options;
  const std::map<std::string, vorel::SimplifyTarget::Kind> kinds{
      {"ratio", vorel::SimplifyTarget::Kind::RATIO},
      {"vertex_count", vorel::SimplifyTarget::Kind::VERTICES},
      {"triangle_count", vorel::SimplifyTarget::Kind::TRIANGLES}};
  options.target = {kinds.at(kind), value};
  if (placement == "volume") options.placement = vorel::SimplifyOptions::Placement::VOLUME;
  // The best of five runs goes to stderr, for the module's overhead in the README.
  vorel::SimplifyResult result;
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    vorel::Simplifier simplifier;
    const auto start = std::chrono::steady_clock::now();
    result = simplifier.simplify(mesh, options);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::cerr << "seconds: " << best << '\n';
  std::cout << result.positions.size() / 3 << ' ' << result.triangles.size() / 3 << '\n';
  for (std::int64_t target : result.vertex_map) std::cout << target << '\n';
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef MODIFIER_COMMON_PYTHON_SIMPLIFY
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "simplify") {
    return run_simplify(argv[2], argv[3], std::stod(argv[4]), argc == 6 ? argv[5] : "quadric");
  }
#endif
  if (argc != 1) {
    std::cerr << "usage: operations_driver < operations.txt\n";
    return 2;
  }
  return run_operations();
}
