// The records, the vertex and edge tables and the mapping utilities, as Python sees them.
#include <string>
#include <vector>

#include "bindings.h"
#include "conversions.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/mapping.h"
#include "modifier_common/mapping_utilities.h"
#include "modifier_common/vertices_modifier.h"
#include "pybind11/stl.h"

namespace vorel::python {

namespace {

// Reaches the tables' protected members, which a Python modifier calls on itself. (A pointer to
// an inherited member, named through the derived class, is a pointer to the base's member.)
struct VerticesAccess : VerticesModifier {
  // Naming the member through VerticesAccess satisfies the protected access check, while the
  // resulting pointer has the base's type. It can therefore be applied to any VerticesModifier,
  // with no cast of `table` and no VerticesAccess object ever created.
  static void clean(VerticesModifier& table) { (table.*&VerticesAccess::clean_vertices_modifier)(); }
  static unsigned stamp(const VerticesModifier& table) {
    return (table.*&VerticesAccess::vertices_clean_stamp)();
  }
};
struct EdgesAccess : EdgesModifier {
  static void clean(EdgesModifier& table) { (table.*&EdgesAccess::clean_edges_modifier)(); }
  static unsigned stamp(const EdgesModifier& table) {
    return (table.*&EdgesAccess::edges_clean_stamp)();
  }
};

// The concrete tables the Python classes create: the library's classes with a public constructor.
struct PythonVerticesModifier : VerticesModifier {};
struct PythonEdgesModifier : EdgesModifier {};

// Returns the indices of a numpy array as `index_array_from_python` reads them, and of any other
// iterable as `indices_from_python` does.
std::vector<index_type> indices_of(py::handle values, const char* name) {
  // The array test has to come first, because a numpy array is iterable too and would otherwise be
  // read element by element through Python objects.
  if (py::isinstance<py::array>(values)) return index_array_from_python(values, name, 0);
  return indices_from_python(values, name);
}

// Builds the whole record before a table sees it, so an index that fails to convert raises while
// the table is still unchanged. It serves as the MultiMapping constructor and as the argument
// reader of both set_updated_vertex and set_updated_edge. new_index is converted first, so when it
// is bad a generator passed as old_indices is not consumed.
MultiMapping<index_type> multi_mapping(py::handle new_index, py::handle old_indices) {
  MultiMapping<index_type> mapping;
  mapping.new_index = index_from_python(new_index, "new_index");
  for (index_type index : indices_of(old_indices, "old_indices")) {
    mapping.old_indices.push_back(index);
  }
  return mapping;
}

// Copies the half-open range into a fresh list, empty when begin equals end. Python code that
// appends to the result changes that list and not the record or table it was read from.
py::list indices_to_list(const index_type* begin, const index_type* end) {
  py::list list;
  for (const index_type* index = begin; index != end; ++index) list.append(index_to_python(*index));
  return list;
}

std::string describe(index_type index) {
  return index == NO_INDEX ? "None" : std::to_string(index);
}

// Writes `indices` into the int32 or int64 array `vertices`, NO_INDEX as -1.
void write_back(const std::vector<index_type>& indices, py::array& vertices, bool wide) {
  for (std::size_t k = 0; k < indices.size(); ++k) {
    // Widening to 64 bits comes with the mapping to -1, since NO_INDEX is unsigned and would
    // otherwise appear in an int64 array as a large positive number. Resolved indices {5,
    // NO_INDEX} are written as 5 and -1.
    const std::int64_t value = indices[k] == NO_INDEX ? -1 : std::int64_t{indices[k]};
    // `wide` has to match the array's real element type: it decides whether position k lies 8 * k
    // or 4 * k bytes into the buffer.
    if (wide) {
      static_cast<std::int64_t*>(vertices.mutable_data())[k] = value;
    } else {
      // An int32 array holds what it held before, and -1; larger answers can't come from it
      // unless the table maps a small index to a large one.
      if (value > INT32_MAX) {
        // With an int32 array, an answer of 3000000000 exceeds 2147483647 and stops the loop here.
        // Elements before k have been rewritten by then, while k and those after it keep their old
        // values.
        throw py::value_error("vertices[" + std::to_string(k) + "] resolves to " +
                              std::to_string(value) + ", beyond int32");
      }
      static_cast<std::int32_t*>(vertices.mutable_data())[k] = static_cast<std::int32_t>(value);
    }
  }
}

// Resolves `vertices` in place: a writable, C-contiguous numpy array of int32, int64 or uint32.
// Removed vertices become -1 (in uint32, NO_INDEX, the same bits).
void resolve_in_place(const VerticesModifier& table, py::array vertices) {
  // Checked before any walk, so a read-only array is refused without the table or the array being
  // touched.
  if (!vertices.writeable()) throw py::value_error("vertices must be writable to be resolved in place");
  // The code below treats the data as one flat run of size() elements. In a view such as a[::2],
  // the second element lies two places on, so flat position 1 would hit an element outside the
  // view.
  if (!(vertices.flags() & py::array::c_style)) {
    throw py::value_error("vertices must be C-contiguous to be resolved in place");
  }
  // isinstance on array_t compares the element type and converts nothing, so `vertices` still
  // refers to the caller's buffer. This branch needs no write_back, because NO_INDEX stored as
  // uint32 already has the bits that stand for a removed vertex.
  if (py::isinstance<py::array_t<std::uint32_t>>(vertices)) {
    // The library's own element type: resolved where it lies.
    table.updated_vertices(absl::MakeSpan(static_cast<index_type*>(vertices.mutable_data()),
                                          static_cast<std::size_t>(vertices.size())));
    return;
  }
  // `wide` settles two things: which of the two signed types the array has, and later the width at
  // which write_back stores the answers. Any other type, such as float64 or int16, is refused
  // before values are read.
  const bool wide = py::isinstance<py::array_t<std::int64_t>>(vertices);
  if (!wide && !py::isinstance<py::array_t<std::int32_t>>(vertices)) {
    throw py::type_error("vertices resolved in place must be int32, int64 or uint32, not " +
                         std::string(py::str(vertices.dtype())));
  }
  // The signed values are resolved in a separate vector, and the array is written by write_back
  // alone. If a value can't be converted here, the exception leaves the array as it was.
  std::vector<index_type> indices = index_array_from_python(vertices, "vertices", 0);
  try {
    table.updated_vertices(indices);
  } catch (...) {
    // As in the library's own buffer: what was resolved before the failing walk stays resolved.
    write_back(indices, vertices, wide);
    // A bare throw passes on the same exception object, so the caller still gets the type raised
    // by the walk.
    throw;
  }
  write_back(indices, vertices, wide);
}


// Flattens the input into a vector, resolves the vector, then gives the answers the input's shape.
// A 2 by 2 array becomes four indices and comes back as 2 by 2. The walk works on the copy, so the
// caller's array keeps its values even though asarray may return that very object. If the walk
// throws, no partial result is returned.
py::array_t<std::int64_t> resolve_to_new(const VerticesModifier& table, py::handle values) {
  const py::array array = py::module_::import("numpy").attr("asarray")(values);
  std::vector<index_type> indices = index_array_from_python(array, "vertices", 0);
  table.updated_vertices(indices);
  py::array_t<std::int64_t> result = index_array_to_python(indices.data(), indices.size(), 0);
  std::vector<py::ssize_t> shape(array.shape(), array.shape() + array.ndim());
  return result.reshape(shape);
}

void bind_records(py::module_& module) {
  py::class_<Mapping<index_type>>(module, "Mapping",
                                  "One index replaced by one index; None is NO_INDEX.")
      .def(py::init([](py::handle new_index, py::handle old_index) {
             // Braced initialisers are evaluated left to right, so when both arguments are bad the
             // error names new_index. The order also matches the struct's fields: the replacement
             // comes first and the replaced index second.
             return Mapping<index_type>{index_from_python(new_index, "new_index"),
                                        index_from_python(old_index, "old_index")};
           }),
           py::arg("new_index") = py::none(), py::arg("old_index") = py::none())
      .def_property(
          "new_index", [](const Mapping<index_type>& m) { return index_to_python(m.new_index); },
          [](Mapping<index_type>& m, py::handle v) { m.new_index = index_from_python(v, "new_index"); })
      .def_property(
          "old_index", [](const Mapping<index_type>& m) { return index_to_python(m.old_index); },
          [](Mapping<index_type>& m, py::handle v) { m.old_index = index_from_python(v, "old_index"); })
      .def("__eq__", [](const Mapping<index_type>& a, const Mapping<index_type>& b) {
        // pybind11 sets __hash__ to None for a class that defines __eq__ without it. Mappings thus
        // compare by value but can't be dictionary keys or set members, which suits objects whose
        // fields can be reassigned.
        return a.new_index == b.new_index && a.old_index == b.old_index;
      })
      .def("__repr__", [](const Mapping<index_type>& m) {
        return "Mapping(new_index=" + describe(m.new_index) + ", old_index=" + describe(m.old_index) + ")";
      });

  py::class_<MultiMapping<index_type>>(
      module, "MultiMapping",
      "Every index of old_indices has become new_index; a new_index of None tells that they "
      "were removed.")
      .def(py::init(&multi_mapping), py::arg("new_index") = py::none(),
           py::arg("old_indices") = py::tuple())
      .def_property(
          "new_index", [](const MultiMapping<index_type>& m) { return index_to_python(m.new_index); },
          [](MultiMapping<index_type>& m, py::handle v) { m.new_index = index_from_python(v, "new_index"); })
      .def_property(
          "old_indices",
          [](const MultiMapping<index_type>& m) {
            return indices_to_list(m.old_indices.data(), m.old_indices.data() + m.old_indices.size());
          },
          [](MultiMapping<index_type>& m, py::handle values) {
            // Clearing first is harmless even for `m.old_indices = m.old_indices`, because the
            // getter has already handed out a separate list that doesn't refer to this storage.
            m.old_indices.clear();
            for (index_type index : indices_of(values, "old_indices")) m.old_indices.push_back(index);
          },
          "A list: assign a new one to change it.")
      .def("__eq__", [](const MultiMapping<index_type>& a, const MultiMapping<index_type>& b) {
        // The old indices are compared in order, so [1, 2] and [2, 1] make two unequal mappings
        // even with the same new_index.
        return a.new_index == b.new_index && a.old_indices == b.old_indices;
      })
      .def("__repr__", [](const MultiMapping<index_type>& m) {
        std::string text = "MultiMapping(new_index=" + describe(m.new_index) + ", old_indices=[";
        for (std::size_t k = 0; k < m.old_indices.size(); ++k) {
          // The separator goes before each element but the first, giving for example
          // MultiMapping(new_index=9, old_indices=[4, 5]).
          text += (k > 0 ? ", " : "") + describe(m.old_indices[k]);
        }
        return text + "])";
      });

  py::class_<SplitInfo>(module, "SplitInfo",
                        "One split: new_index took the place of old_index; tag is the producer's.")
      .def(py::init([](py::handle new_index, py::handle old_index, std::uint32_t tag) {
             // Unlike the two mappings, a split has no default indices and no setters: both
             // indices must be given and stay fixed once the object exists. The tag is converted
             // by pybind11 itself, so a negative one raises TypeError.
             return SplitInfo{index_from_python(new_index, "new_index"),
                              index_from_python(old_index, "old_index"), tag};
           }),
           py::arg("new_index"), py::arg("old_index"), py::arg("tag") = 0)
      .def_property_readonly("new_index", [](const SplitInfo& s) { return index_to_python(s.new_index); })
      .def_property_readonly("old_index", [](const SplitInfo& s) { return index_to_python(s.old_index); })
      .def_readonly("tag", &SplitInfo::tag);
}

void bind_vertices_modifier(py::module_& module) {
  py::class_<VerticesModifier>(
      module, "VerticesModifier",
      "Vertex update table: what every vertex index of an earlier state has become.\n\n"
      "Record merges and removals with set_updated_vertex as they happen; ask updated_vertex or\n"
      "updated_vertices what an earlier index is now. Resolving compresses the chains it walks, so\n"
      "queries write to the table: share one object between threads only under a lock.")
      .def(py::init([]() -> VerticesModifier* { return new PythonVerticesModifier; }),
           "Creates an empty table with clean stamp 0.")
      .def("set_updated_vertex",
           [](VerticesModifier& table, const MultiMapping<index_type>& mapping) {
             // pybind11 picks between the two set_updated_vertex overloads by their arguments: one
             // MultiMapping lands here, a new index with old indices lands in the next one. Both
             // end in the same library call.
             table.set_updated_vertex(mapping);
           },
           py::arg("mapping"))
      .def("set_updated_vertex",
           [](VerticesModifier& table, py::handle new_index, py::handle old_indices) {
             table.set_updated_vertex(multi_mapping(new_index, old_indices));
           },
           py::arg("new_index"), py::arg("old_indices"),
           "Records that every index of old_indices, in order, has become new_index (None: they\n"
           "were removed), overwriting an earlier record of the same index. Raises ValueError,\n"
           "recording nothing, when new_index is among old_indices. A record that closes a longer\n"
           "cycle is stored; the walks that meet it raise RecordCycleError.")
      .def("updated_vertex",
           [](const VerticesModifier& table, py::handle vertex) {
             const std::optional<index_type> now = table.updated_vertex(index_from_python(vertex, "vertex"));
             // An empty optional means the vertex was removed. Wrapping none in py::object gives
             // that arm of the conditional a general object type rather than the narrower
             // py::none.
             return now ? index_to_python(*now) : py::object(py::none());
           },
           py::arg("vertex"),
           "Returns what vertex has become: its current index, or None when it was removed. An\n"
           "index never recorded resolves to itself. Raises RecordCycleError on a cycle of records.")
      .def("updated_vertices",
           [](const VerticesModifier& table, py::handle vertices, bool in_place) -> py::object {
             if (!in_place) return resolve_to_new(table, vertices);
             // A list can't be resolved in place: turning it into an array would rewrite a
             // temporary and lose the answers. The test is also needed because reinterpret_borrow
             // below checks no type. It adds a reference without copying, so resolve_in_place
             // works on the caller's own array.
             if (!py::isinstance<py::array>(vertices)) {
               throw py::type_error("vertices resolved in place must be a numpy array");
             }
             resolve_in_place(table, py::reinterpret_borrow<py::array>(vertices));
             return py::none();
           },
           py::arg("vertices"), py::kw_only(), py::arg("in_place") = false,
           "Resolves every index of vertices, first to last, as updated_vertex would, a removed\n"
           "vertex giving -1 (and -1 resolving to itself). Returns a new int64 array of the same\n"
           "shape; with in_place=True rewrites vertices instead (a writable C-contiguous int32,\n"
           "int64 or uint32 array) and returns None. Raises ValueError naming the position of a\n"
           "value that is not an index, before anything is resolved.")
      .def("reserve_updated_vertices", &VerticesModifier::reserve_updated_vertices,
           py::arg("count"),
           "Makes room for recording the indices below count; changes no answer.")
      .def("clean", &VerticesAccess::clean,
           "Forgets every record and advances the clean stamp by one.")
      .def_property_readonly("clean_stamp", &VerticesAccess::stamp,
                             "The number of cleanings so far, modulo 2**32.");
}

void bind_edges_modifier(py::module_& module) {
  py::class_<EdgesModifier>(
      module, "EdgesModifier",
      "Edge update table: the set of current edges that every earlier edge index has become.\n\n"
      "None (NO_INDEX) means nothing special to the table: recorded as a replacement it becomes\n"
      "part of the answer, which callers read as removal.")
      .def(py::init([]() -> EdgesModifier* { return new PythonEdgesModifier; }),
           "Creates an empty table with clean stamp 0.")
      .def("set_updated_edge",
           [](EdgesModifier& table, const Mapping<index_type>& mapping) { table.set_updated_edge(mapping); },
           py::arg("mapping"))
      .def("set_updated_edge",
           [](EdgesModifier& table, const MultiMapping<index_type>& mapping) {
             table.set_updated_edge(mapping);
           },
           py::arg("mapping"))
      .def("set_updated_edge",
           [](EdgesModifier& table, py::handle new_index, py::handle old) {
             // Separates one edge from many. numpy integer scalars need their own test, as they
             // aren't Python ints, and None counts as a single index. So (9, 4) records one
             // Mapping, while (9, [4, 5]) goes through multi_mapping. Anything that passes none of
             // the tests is read as an iterable.
             const bool one = PyLong_Check(old.ptr()) || old.is_none() ||
                              py::isinstance(old, py::module_::import("numpy").attr("integer"));
             if (one) {
               table.set_updated_edge(Mapping<index_type>{index_from_python(new_index, "new_index"),
                                                          index_from_python(old, "old_index")});
             } else {
               table.set_updated_edge(multi_mapping(new_index, old));
             }
           },
           py::arg("new_index"), py::arg("old"),
           "Records that the edge old (an int), or every edge of old (an iterable), in order, was\n"
           "replaced by new_index: appended to its set unless there already.")
      .def("updated_edge",
           [](const EdgesModifier& table, py::handle edge) {
             // The answer is copied into a list before returning, so records made later don't
             // alter what Python already holds.
             const auto& now = table.updated_edge(index_from_python(edge, "edge"));
             return indices_to_list(now.begin(), now.end());
           },
           py::arg("edge"),
           "Returns the list of current edges that edge has become, in the order a depth-first\n"
           "walk of the records first reaches them, each once (None for NO_INDEX). An edge never\n"
           "recorded gives [edge]. Raises RecordCycleError on a cycle of records.")
      .def("clean", &EdgesAccess::clean, "Forgets every record and advances the clean stamp by one.")
      .def_property_readonly("clean_stamp", &EdgesAccess::stamp,
                             "The number of cleanings so far, modulo 2**32.");
}

void bind_mapping_utilities(py::module_& module) {
  module.def(
      "extract_mappings_from_split_info",
      [](const std::vector<SplitInfo>& split_info) {
        // The result is copied into a std::vector because pybind11/stl.h knows how to turn that
        // into a Python list, each element becoming a Mapping object.
        const auto mappings = extract_mappings_from_split_info(split_info);
        return std::vector<Mapping<index_type>>(mappings.begin(), mappings.end());
      },
      py::arg("split_info"),
      "Returns one Mapping per SplitInfo, in order: new_index and old_index as they stand.");
  module.def(
      "update_vertex_mappings",
      [](py::list mappings, const MultiMapping<index_type>& new_mapping) {
        // The parameter is a py::list and not a vector, because stl.h would convert to a temporary
        // and the caller would see no change. The entries are copied out here, and one that isn't
        // a MultiMapping raises during the copying, before any entry is modified.
        std::vector<MultiMapping<index_type>> gathered;
        gathered.reserve(mappings.size());
        for (py::handle mapping : mappings) gathered.push_back(mapping.cast<MultiMapping<index_type>>());
        // `gathered` holds copies, so the fold doesn't disturb new_mapping even when that object
        // is itself in the list.
        update_vertex_mappings(gathered, new_mapping);
        // The entries are written back into the objects the list holds, as the library rewrites
        // the vector's elements: a caller's references to them see the change.
        for (std::size_t k = 0; k < gathered.size(); ++k) {
          // Casting to a reference reaches the C++ object inside the Python one, and the
          // assignment replaces its value while its identity stays. Position k matches on both
          // sides because the fold keeps the number of entries.
          mappings[k].cast<MultiMapping<index_type>&>() = std::move(gathered[k]);
        }
      },
      py::arg("mappings"), py::arg("new_mapping"),
      "Folds the merge new_mapping into the list of gathered merges mappings, in place: every\n"
      "entry whose new_index is one of new_mapping.old_indices then names new_mapping.new_index\n"
      "and lists the merged old indices of all such entries, each once, in order, without None\n"
      "([None] if nothing is left). Other entries are untouched; the list keeps its length.");
}

}  // namespace

void bind_tables(py::module_& module) {
  // The record classes are registered first because the later signatures mention them. pybind11
  // writes each function's signature text when it is defined, and a type not yet registered would
  // show there under its C++ name.
  bind_records(module);
  bind_vertices_modifier(module);
  bind_edges_modifier(module);
  bind_mapping_utilities(module);
}

}  // namespace vorel::python
