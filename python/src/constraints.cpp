// The constraint lists, the bundle of them, oriented edges and collapse permissions, as Python
// sees them. Every list has the same shape in Python: `add` of one entry or of another list,
// `extend` by many entries, the list's query and `involves`/`filter` where the C++ list has them.
#include <array>
#include <string>

#include "bindings.h"
#include "conversions.h"
#include "modifier_common/collapse_permissions.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"

namespace vorel::python {

namespace {

using BORDER = ConstraintModifier::BORDER_CONSTRAINT;
using Facet = absl::InlinedVector<index_type, 3>;

// Returns the `N` indices of `entry`, a sequence of ints. Throws `ValueError` for another length.
template <std::size_t N>
std::array<index_type, N> entry_from_python(py::handle entry, const char* name) {
  // The whole iterable is read before its length is checked, so a bad element is reported first:
  // ("a", 1, 2) given as an edge raises the `TypeError` naming edge[0], not the length error.
  // Repeated or missing vertices are not looked for here.
  const std::vector<index_type> indices = indices_from_python(entry, name);
  if (indices.size() != N) {
    throw py::value_error(std::string(name) + " must hold " + std::to_string(N) + " indices, not " +
                          std::to_string(indices.size()));
  }
  std::array<index_type, N> result;
  std::copy(indices.begin(), indices.end(), result.begin());
  return result;
}

// Unlike `entry_from_python`, this sets no length: 0, 3 or 12 indices reach the list, in the order
// given. Up to three are stored inside the vector itself, more go to the heap.
Facet facet_from_python(py::handle entry) {
  const std::vector<index_type> indices = indices_from_python(entry, "facet");
  return Facet(indices.begin(), indices.end());
}

// Adds the members every list has: construction, `add` of another list, `extend`, `empty`.
// `columns` is the entry's length in `extend`'s array (0: single vertices).
template <class List, class Add>
py::class_<List> bind_list(py::module_& module, const char* name, const char* doc,
                           std::size_t columns, Add add_entry) {
  // `add_entry` must take a `List&` and a `py::handle`. It serves both the second `add` and
  // `extend`, so an entry passes the same checks either way. `columns` must agree with what it
  // reads: with 2, `extend` hands it tuples of two, which `entry_from_python<2>` accepts and
  // `entry_from_python<3>` would refuse.
  py::class_<List> list(module, name, doc);
  // pybind11 tries overloads in the order they were added, so the `add` of another list has to
  // come first: the entry overload takes a `py::handle`, which matches any object, and would
  // otherwise receive lists too and raise `TypeError` for them.
  list.def(py::init<>(), "Creates an empty list.")
      .def("add", [](List& self, const List& other) { self.add(other); }, py::arg("other"),
           "Appends, in other's order, each stored entry of other that this list lacks.")
      .def("add", add_entry, py::arg("entry"),
           "Stores the entry in canonical form unless an equal entry is stored.")
      .def("extend",
           [columns, add_entry](List& self, py::handle entries) {
             // The array is converted and checked as a whole before the first entry is stored, so
             // a value refused here leaves the list as it was. For edges and triangles the shape
             // check also makes the size a multiple of `columns`, which keeps `k + j` below inside
             // the vector.
             const std::vector<index_type> indices = index_array_from_python(entries, "entries", columns);
             // A step of 0 would never advance the loop, so single vertices get a width of 1. With
             // 2 columns and the rows (4, 7) and (1, 2), `k` takes the values 0 and 2.
             const std::size_t width = columns == 0 ? 1 : columns;
             for (std::size_t k = 0; k < indices.size(); k += width) {
               py::tuple entry(width);
               // Going back through Python objects lets `extend` reuse `add_entry`: the row [4,
               // -1] was read as 4 and `NO_INDEX`, becomes the tuple (4, None) and is read again
               // as the same two indices.
               for (std::size_t j = 0; j < width; ++j) entry[j] = index_to_python(indices[k + j]);
               // The vertex adder reads one index with `index_from_python`, which refuses a tuple,
               // so a width of 1 passes the bare int.
               add_entry(self, width == 1 ? py::object(entry[0]) : py::object(entry));
             }
           },
           py::arg("entries"),
           "Adds every entry of an integer array (one index a row for vertices, (n, 2) for edges,\n"
           "(n, 3) for triangles), in order; -1 stands for NO_INDEX.")
      .def("empty", &List::empty, "Returns whether no entry is stored.")
      .def("__bool__", [](const List& self) { return !self.empty(); });
  return list;
}

// One text serves `is_immuable` and `is_forbidden` of each list, so a change here must hold for
// vertices, edges, triangles and facets alike.
constexpr const char* kQueryDoc =
    "Returns whether the entry, resolved through modifier and made canonical, equals some stored\n"
    "entry resolved the same way. Raises RemovedVertexError on a removed vertex met before a\n"
    "match. The lookups may rewrite the modifier's table.";
constexpr const char* kInvolvesDoc =
    "Returns whether some stored entry without a removed vertex has vertex among its indices,\n"
    "every index resolved through modifier; False for a removed vertex.";
constexpr const char* kFilterDoc =
    "Removes the stored entries with an index that resolves to vertex (an index of the current\n"
    "numbering) or to nothing.";

// Vertices and entries come in as `py::handle` and are converted inside the lambdas, so that
// errors carry the argument's name. `modifier` is taken by reference, so pybind11 itself refuses
// `None` for it with a `TypeError` before the lambda runs.
void bind_lists(py::module_& module) {
  bind_list<ImmuableVertices>(
      module, "ImmuableVertices", "Vertices that must not change.", 0,
      [](ImmuableVertices& self, py::handle vertex) { self.add(index_from_python(vertex, "vertex")); })
      .def("is_immuable",
           [](const ImmuableVertices& self, py::handle vertex, const VerticesModifier& modifier) {
             // `None` is not refused as a vertex: it reaches the list as `NO_INDEX`.
             return self.is_immuable(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kQueryDoc)
      .def("clean", &ImmuableVertices::clean, "Removes every stored vertex.");

  bind_list<ImmuableEdges>(
      module, "ImmuableEdges", "Edges that must not change: unordered pairs of vertices.", 2,
      [](ImmuableEdges& self, py::handle edge) { self.add(entry_from_python<2>(edge, "edge")); })
      .def("is_immuable",
           [](const ImmuableEdges& self, py::handle edge, const VerticesModifier& modifier) {
             return self.is_immuable(entry_from_python<2>(edge, "edge"), modifier);
           },
           py::arg("edge"), py::arg("modifier"), kQueryDoc)
      .def("involves",
           [](const ImmuableEdges& self, py::handle vertex, const VerticesModifier& modifier) {
             return self.involves(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kInvolvesDoc)
      .def("clean", &ImmuableEdges::clean, "Removes every stored edge.");

  bind_list<ForbiddenEdges>(
      module, "ForbiddenEdges", "Edges that must not be created: unordered pairs of vertices.", 2,
      [](ForbiddenEdges& self, py::handle edge) { self.add(entry_from_python<2>(edge, "edge")); })
      .def("is_forbidden",
           [](const ForbiddenEdges& self, py::handle edge, const VerticesModifier& modifier) {
             return self.is_forbidden(entry_from_python<2>(edge, "edge"), modifier);
           },
           py::arg("edge"), py::arg("modifier"), kQueryDoc)
      .def("involves",
           [](const ForbiddenEdges& self, py::handle vertex, const VerticesModifier& modifier) {
             return self.involves(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kInvolvesDoc)
      .def("filter",
           [](ForbiddenEdges& self, py::handle vertex, const VerticesModifier& modifier) {
             // The vertex is converted before the list is touched, so a bad argument removes
             // nothing.
             self.filter(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kFilterDoc)
      .def("clean", &ForbiddenEdges::clean, "Removes every stored edge.");

  bind_list<ForbiddenTriangles>(
      module, "ForbiddenTriangles",
      "Triangles that must not be created, regardless of orientation.", 3,
      [](ForbiddenTriangles& self, py::handle triangle) {
        self.add(entry_from_python<3>(triangle, "triangle"));
      })
      .def("is_forbidden",
           [](const ForbiddenTriangles& self, py::handle triangle, const VerticesModifier& modifier) {
             return self.is_forbidden(entry_from_python<3>(triangle, "triangle"), modifier);
           },
           py::arg("triangle"), py::arg("modifier"), kQueryDoc)
      .def("involves",
           [](const ForbiddenTriangles& self, py::handle vertex, const VerticesModifier& modifier) {
             return self.involves(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kInvolvesDoc)
      .def("filter",
           [](ForbiddenTriangles& self, py::handle vertex, const VerticesModifier& modifier) {
             self.filter(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kFilterDoc);

  // Facets have no fixed length, so `extend` takes an iterable of sequences rather than an array.
  py::class_<ForbiddenFacets>(module, "ForbiddenFacets",
                              "Polygonal facets that must not be created, each given by its "
                              "vertices in cyclic order, of any length.")
      .def(py::init<>(), "Creates an empty list.")
      .def("add", [](ForbiddenFacets& self, const ForbiddenFacets& other) { self.add(other); },
           py::arg("other"),
           "Appends, in other's order, a copy of each facet of other that this list lacks.")
      .def("add", [](ForbiddenFacets& self, py::handle facet) { self.add(facet_from_python(facet)); },
           py::arg("facet"), "Stores the facet in normal form unless an equal facet is stored.")
      .def("extend",
           [](ForbiddenFacets& self, py::iterable facets) {
             // Facets are stored as they are read, so a bad one stops the loop with the earlier
             // ones already in the list: [(0, 1, 2), (3, "a", 4)] raises, yet leaves the first
             // facet stored. The array-based `extend` of the other lists checks all values first.
             for (py::handle facet : facets) self.add(facet_from_python(facet));
           },
           py::arg("facets"), "Adds every facet of an iterable of index sequences, in order.")
      .def("is_forbidden",
           [](const ForbiddenFacets& self, py::handle facet, const VerticesModifier& modifier) {
             return self.is_forbidden(facet_from_python(facet), modifier);
           },
           py::arg("facet"), py::arg("modifier"), kQueryDoc)
      .def("involves",
           [](const ForbiddenFacets& self, py::handle vertex, const VerticesModifier& modifier) {
             return self.involves(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kInvolvesDoc)
      .def("filter",
           [](ForbiddenFacets& self, py::handle vertex, const VerticesModifier& modifier) {
             self.filter(index_from_python(vertex, "vertex"), modifier);
           },
           py::arg("vertex"), py::arg("modifier"), kFilterDoc)
      .def("clean", &ForbiddenFacets::clean, "Removes every stored facet.")
      .def("empty", &ForbiddenFacets::empty, "Returns whether no facet is stored.")
      .def("__bool__", [](const ForbiddenFacets& self) { return !self.empty(); });
}

void bind_bundle(py::module_& module) {
  // The enum is registered before the class because the constructor's default, `BORDER::NONE`, is
  // turned into a Python object as soon as that `def` runs, which fails while pybind11 does not
  // know the type.
  py::enum_<BORDER>(module, "BORDER_CONSTRAINT", py::arithmetic(),
                    "How a modifier treats the border of the mesh; the library only stores it.")
      .value("NONE", BORDER::NONE)
      .value("KEEP_VERTICES", BORDER::KEEP_VERTICES)
      .value("KEEP_EDGES", BORDER::KEEP_EDGES);

  using Bundle = ConstraintModifier::CommonConstraints;
  // `def_readonly` hands out a reference into the bundle and keeps the bundle alive as long as
  // that reference lives. So `c.forbidden_edges.add((1, 2))` changes `c` itself, while assigning
  // another list to the attribute raises `AttributeError`.
  py::class_<Bundle>(module, "CommonConstraints",
                     "The constraint lists a modifier carries. The lists are attributes, owned by "
                     "the bundle: fill and ask them through it.")
      .def(py::init<BORDER>(), py::arg("border_constraint") = BORDER::NONE)
      .def_readwrite("border_constraint", &Bundle::border_constraint)
      .def_readonly("immuable_vertices", &Bundle::immuable_vertices)
      .def_readonly("immuable_edges", &Bundle::immuable_edges)
      .def_readonly("forbidden_edges", &Bundle::forbidden_edges)
      .def("add_constraints", &Bundle::add_constraints, py::arg("other"),
           "Merges other into this bundle: the union of each list in turn; border_constraint\n"
           "stays as it is.");

  using Edge = ConstraintModifier::OrientedEdgeVertices;
  // `from` is a keyword in Python, hence the underscore. The constructor and both setters convert
  // through `index_from_python`, so either end may be `None`, and a value that a setter refuses
  // leaves the edge unchanged.
  py::class_<Edge>(module, "OrientedEdgeVertices", "An edge from vertex from_ to vertex to.")
      .def(py::init([](py::handle from, py::handle to) {
             return Edge(index_from_python(from, "from_"), index_from_python(to, "to"));
           }),
           py::arg("from_"), py::arg("to"))
      .def_property("from_", [](const Edge& e) { return index_to_python(e.from); },
                    [](Edge& e, py::handle v) { e.from = index_from_python(v, "from_"); })
      .def_property("to", [](const Edge& e) { return index_to_python(e.to); },
                    [](Edge& e, py::handle v) { e.to = index_from_python(v, "to"); })
      .def("opposite", &Edge::opposite, "Returns the same edge in the other direction.")
      .def("updated", &Edge::updated, py::arg("modifier"),
           "Returns the edge with both vertices as they are now in modifier, from_ looked up\n"
           "first. Raises RemovedVertexError for a removed vertex.")
      .def("string", &Edge::string, "Returns \"from -> to\", as \"3 -> 7\".")
      .def("__str__", &Edge::string)
      .def("__repr__", [](const Edge& e) {
        // `NO_INDEX` is written as its number, not as `None`. `index_from_python` accepts that
        // number too, since its range includes `NO_INDEX`, so evaluating the text in Python gives
        // an equal edge.
        return "OrientedEdgeVertices(" + std::to_string(e.from) + ", " + std::to_string(e.to) + ")";
      })
      .def("__eq__", [](const Edge& a, const Edge& b) { return a.from == b.from && a.to == b.to; });
}

// `Permission` must have the four enumerators used below and a C++ overload of `combined_allowed`
// that takes two of it.
template <class Permission>
void bind_permission(py::module_& module, const char* name) {
  py::enum_<Permission>(module, name, py::arithmetic(),
                        "A collapse permission: bit 0 allows the first option, bit 1 the second.")
      .value("NONE", Permission::NONE)
      .value("FIRST", Permission::FIRST)
      .value("SECOND", Permission::SECOND)
      .value("BOTH", Permission::BOTH);
  // Each call adds one more overload under the same Python name, and the argument types choose
  // among them. `FIRST` with `SECOND` gives `NONE`, `BOTH` with `SECOND` gives `SECOND`;
  // permissions of two different enums match no overload and raise `TypeError`.
  module.def("combined_allowed", py::overload_cast<Permission, Permission>(&combined_allowed),
             py::arg("a"), py::arg("b"),
             "Returns the permission that allows only what both a and b allow.");
}

}  // namespace

void bind_constraints(py::module_& module) {
  // The lists go before the bundle, whose attributes are lists: pybind11 writes a signature with
  // the Python name of a type only if that type is already registered.
  bind_lists(module);
  bind_bundle(module);
  bind_permission<ALLOWED_COLLAPSE_EDGE_EDGE>(module, "ALLOWED_COLLAPSE_EDGE_EDGE");
  bind_permission<ALLOWED_COLLAPSE_EDGE_VERTEX>(module, "ALLOWED_COLLAPSE_EDGE_VERTEX");
  bind_permission<ALLOWED_COLLAPSE_FACET_VERTEX>(module, "ALLOWED_COLLAPSE_FACET_VERTEX");
  bind_permission<ALLOWED_COLLAPSE_VERTEX_VERTEX>(module, "ALLOWED_COLLAPSE_VERTEX_VERTEX");
}

}  // namespace vorel::python
