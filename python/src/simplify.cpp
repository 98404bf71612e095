// `simplify`: the engine on numpy arrays. The arrays are checked and converted while the GIL is
// held; the engine runs without it, taking it back only between batches of collapses, to let
// Ctrl-C and the caller's progress callback stop the run.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "conversions.h"
#include "modifier_common/simplify.h"

namespace vorel::python {

namespace {

// Goes through Python's own `str`, so an error message shows the shape as numpy prints it, such as
// `(5, 2)` or `(7,)`.
std::string shape_of(const py::array& array) {
  return std::string(py::str(py::object(array.attr("shape"))));
}

std::string position(std::size_t row, std::size_t column) {
  return "[" + std::to_string(row) + ", " + std::to_string(column) + "]";
}

// The positions as the engine reads them: float32 stays float32 (the engine then rounds what it
// computes to float); every other numeric dtype that converts without loss becomes float64.
// (An array_t is never null, so which one holds the positions is told apart by `is_float`.)
struct Positions {
  bool is_float = false;
  // `c_style` makes the data contiguous and row by row, so coordinate c of vertex v is `data()[3 *
  // v + c]`. The check loop and the engine both index it that way. The array not chosen by
  // `is_float` stays empty.
  py::array_t<float, py::array::c_style | py::array::forcecast> single;
  py::array_t<double, py::array::c_style | py::array::forcecast> twice;
  std::size_t count = 0;
};

// Decides on the dtype alone first, then on the shape, and last on each value, so the cheap
// refusals come before any conversion. Zero rows are accepted and give a `count` of 0.
Positions positions_from_python(py::handle values) {
  const py::array array = py::module_::import("numpy").attr("asarray")(values);
  const char kind = array.dtype().kind();
  const auto size = static_cast<std::size_t>(array.itemsize());
  // Bools, complex numbers, strings and objects have other kind letters and are refused here, as
  // are floats wider than 8 bytes. Integers of 8 bytes pass for now, because whether they fit
  // depends on their values; the loop below looks at those.
  const bool lossless = (kind == 'f' && size <= 8) || ((kind == 'i' || kind == 'u') && size <= 8);
  if (!lossless) {
    throw py::type_error("vertices must hold real numbers that convert to float64 without loss, not " +
                         std::string(py::str(array.dtype())));
  }
  if (array.ndim() != 2 || array.shape(1) != 3) {
    throw py::value_error("vertices must have the shape (n, 3), not " + shape_of(array));
  }
  Positions positions;
  positions.count = static_cast<std::size_t>(array.shape(0));
  // Only float32 takes the float path. A float16 or an integer array is widened to float64, so the
  // output is float64 too.
  positions.is_float = kind == 'f' && size == 4;
  if (positions.is_float) {
    positions.single = decltype(positions.single)::ensure(array);
  } else {
    positions.twice = decltype(positions.twice)::ensure(array);
  }
  for (std::size_t k = 0; k < 3 * positions.count; ++k) {
    // Widening a float to double is exact, so one check serves both arrays. The flat index k is
    // row k / 3 and column k % 3: k = 7 is reported as `[2, 1]`.
    const double value = positions.is_float ? double(positions.single.data()[k]) : positions.twice.data()[k];
    // 64-bit integers above 2^53 do not survive the conversion.
    const bool exact = kind == 'f' || size < 8 || std::fabs(value) <= 9007199254740992.0;
    if (!std::isfinite(value) || !exact) {
      throw py::value_error("vertices" + position(k / 3, k % 3) + " = " +
                            std::string(py::str(py::float_(value))) +
                            (exact ? " is not finite" : " does not convert to float64 without loss"));
    }
  }
  return positions;
}

// Returns the indices of `values`, an (m, `columns`) integer array (flat for `columns` 0), each a
// vertex of the mesh. Throws `ValueError` naming the position of one that is not.
std::vector<index_type> vertex_indices(py::handle values, const char* name, std::size_t columns,
                                       std::size_t vertex_count) {
  const py::array array = py::module_::import("numpy").attr("asarray")(values);
  // The shape is checked before the values are converted, so the message can name the expected
  // form. With `columns` 2 or 3 an empty table still needs its columns: shape (0, 2) passes, while
  // a plain empty list has shape (0,) and is refused.
  const bool shaped = columns == 0 ? array.ndim() == 1
                                   : array.ndim() == 2 && array.shape(1) == static_cast<py::ssize_t>(columns);
  if (!shaped) {
    throw py::value_error(std::string(name) + " must have the shape " +
                          (columns == 0 ? std::string("(k,)") : "(k, " + std::to_string(columns) + ")") +
                          ", not " + shape_of(array));
  }
  std::vector<index_type> indices = index_array_from_python(array, name, columns);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    // A -1 in the array arrives here as `NO_INDEX`, the highest index, and so fails this
    // comparison like any index past the last vertex. The message turns it back into -1, as the
    // caller wrote it.
    if (indices[k] < vertex_count) continue;
    const std::string at = columns == 0 ? "[" + std::to_string(k) + "]" : position(k / columns, k % columns);
    const std::string value = indices[k] == NO_INDEX ? "-1" : std::to_string(indices[k]);
    throw py::value_error(std::string(name) + at + " = " + value + " is not a vertex of the " +
                          std::to_string(vertex_count) + " given");
  }
  return indices;
}

// The constraint lists given as arrays, built in the input's numbering.
struct Constraints {
  ImmuableVertices immuable_vertices;
  ImmuableEdges immuable_edges;
  ForbiddenEdges forbidden_edges;
  ForbiddenTriangles forbidden_triangles;
};

// N is the number of vertices in one entry of the list. `None` leaves the list empty, and
// duplicate entries are handed to `add` as they come.
template <std::size_t N, class List>
void fill(List& list, py::handle values, const char* name, std::size_t vertex_count) {
  if (values.is_none()) return;
  // Single vertices come as a flat array, which `vertex_indices` calls 0 columns; wider entries
  // come as N columns. Its shape check makes the size a multiple of N, so the loop below never
  // copies past the end.
  const std::vector<index_type> indices = vertex_indices(values, name, N == 1 ? 0 : N, vertex_count);
  for (std::size_t k = 0; k < indices.size(); k += N) {
    if constexpr (N == 1) {
      list.add(indices[k]);
    } else {
      std::array<index_type, N> entry;
      std::copy(indices.begin() + k, indices.begin() + k + N, entry.begin());
      list.add(entry);
    }
  }
}

// Takes Python ints and floats and numpy's number scalars; a string is a `TypeError` even if it
// spells a number. Infinity passes.
double real(py::handle value, const char* name) {
  if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value) &&
      !py::isinstance(value, py::module_::import("numpy").attr("number"))) {
    throw py::type_error(std::string(name) + " must be a number");
  }
  const double number = value.cast<double>();
  // A nan has to stop here: every ordered comparison with it is false, so a later test such as
  // `max_error < 0` would let it through.
  if (std::isnan(number)) throw py::value_error(std::string(name) + " must not be nan");
  return number;
}

// A ratio or a count is the target whenever one is given, and `max_error` then only limits each
// collapse. For example, `vertex_count=500` with `max_error=0.01` aims for 500 vertices, while
// `max_error=0.01` alone gives an `ERROR` target of 0.01.
SimplifyTarget target_from_python(py::handle ratio, py::handle vertex_count, py::handle triangle_count,
                                  py::handle max_error) {
  const int given = int(!ratio.is_none()) + int(!vertex_count.is_none()) + int(!triangle_count.is_none());
  if (given > 1) throw py::value_error("give at most one of ratio, vertex_count and triangle_count");
  if (!ratio.is_none()) {
    const double value = real(ratio, "ratio");
    if (!(value >= 0.0 && value <= 1.0)) throw py::value_error("ratio must be between 0 and 1");
    return {SimplifyTarget::Kind::RATIO, value};
  }
  // At most one of the two is set by now, so their order here decides nothing.
  for (auto [count, kind, name] : {std::tuple{vertex_count, SimplifyTarget::Kind::VERTICES, "vertex_count"},
                                   std::tuple{triangle_count, SimplifyTarget::Kind::TRIANGLES, "triangle_count"}}) {
    if (count.is_none()) continue;
    const index_type value = index_from_python(count, name);
    // `None` was skipped above, so `NO_INDEX` can only come from an int of that value, which
    // `index_from_python` lets through as an index but which is no count.
    if (value == NO_INDEX) throw py::value_error(std::string(name) + " must be a count");
    return {kind, double(value)};
  }
  // With a bound alone, the run collapses as long as the bound allows; with nothing, it keeps a
  // tenth of the vertices, as the example programs do.
  if (!max_error.is_none()) return {SimplifyTarget::Kind::ERROR, real(max_error, "max_error")};
  return {SimplifyTarget::Kind::RATIO, 0.1};
}

// Given no owner for the memory, pybind11 copies the values, so the array outlives the vector.
py::array_t<std::int64_t> int64_array(const std::vector<std::int64_t>& values) {
  return py::array_t<std::int64_t>(static_cast<py::ssize_t>(values.size()), values.data());
}

// Turns a flat vector into an int64 array, row by row: 12 values with 3 columns become shape (4,
// 3), and an empty vector becomes (0, 3). The size must be a multiple of `columns`, or the copy
// would run past the new array.
template <class T>
py::array_t<std::int64_t> widened(const std::vector<T>& values, std::size_t columns) {
  py::array_t<std::int64_t> array(columns == 0 ? std::vector<py::ssize_t>{py::ssize_t(values.size())}
                                               : std::vector<py::ssize_t>{py::ssize_t(values.size() / columns),
                                                                          py::ssize_t(columns)});
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Reads every argument into C++ values first, so a bad one raises before any work is done. Then it
// runs the engine without the GIL and builds the output arrays once the GIL is back. An exception
// the engine throws also takes the GIL back while unwinding, before it is translated for Python.
py::tuple simplify(py::handle vertices, py::handle faces, py::handle ratio, py::handle vertex_count,
                   py::handle triangle_count, py::handle max_error, bool lock_border,
                   py::handle feature_angle, py::handle immutable_vertices, py::handle immutable_edges,
                   py::handle forbidden_edges, py::handle forbidden_triangles, py::object progress,
                   bool groups, const std::string& placement) {
  const Positions positions = positions_from_python(vertices);
  const py::array face_array = py::module_::import("numpy").attr("asarray")(faces);
  // `vertex_indices` would refuse the same shapes, but its message says (k, 3); this one uses the
  // (m, 3) of the docstring.
  if (face_array.ndim() != 2 || face_array.shape(1) != 3) {
    throw py::value_error("faces must have the shape (m, 3), not " + shape_of(face_array));
  }
  const std::vector<index_type> triangles = vertex_indices(face_array, "faces", 3, positions.count);
  // `options` only borrows these lists, and `mesh` borrows `positions` and `triangles`, so all of
  // them must stay in this scope until the engine has returned.
  Constraints constraints;
  fill<1>(constraints.immuable_vertices, immutable_vertices, "immutable_vertices", positions.count);
  fill<2>(constraints.immuable_edges, immutable_edges, "immutable_edges", positions.count);
  fill<2>(constraints.forbidden_edges, forbidden_edges, "forbidden_edges", positions.count);
  fill<3>(constraints.forbidden_triangles, forbidden_triangles, "forbidden_triangles", positions.count);

  SimplifyOptions options;
  options.target = target_from_python(ratio, vertex_count, triangle_count, max_error);
  if (!max_error.is_none()) {
    options.max_error = real(max_error, "max_error");
    if (options.max_error < 0) throw py::value_error("max_error must not be negative");
  }
  if (placement == "volume") {
    options.placement = SimplifyOptions::Placement::VOLUME;
  } else if (placement != "quadric") {
    throw py::value_error("placement must be 'quadric' or 'volume', not '" + placement + "'");
  }
  options.lock_border = lock_border;
  // Without an angle the default of 180 degrees stands, which finds no feature edges.
  if (!feature_angle.is_none()) options.feature_angle_degrees = real(feature_angle, "feature_angle");
  options.immuable_vertices = &constraints.immuable_vertices;
  options.immuable_edges = &constraints.immuable_edges;
  options.forbidden_edges = &constraints.forbidden_edges;
  options.forbidden_triangles = &constraints.forbidden_triangles;
  options.want_groups = groups;
  // Checked now, so a wrong argument raises at once and not in the middle of a run.
  if (!progress.is_none() && !PyCallable_Check(progress.ptr())) {
    throw py::type_error("progress must be callable or None");
  }
  // Between batches, with the GIL taken back: a pending Ctrl-C, or the callback raising or
  // returning False, stops the run; the error is raised once the engine has returned.
  std::optional<py::error_already_set> failure;
  bool stopped_by_callback = false;
  options.progress = [&](double done) {
    // Taken before the `try`, so that the handler below, which also touches Python objects, still
    // holds it.
    py::gil_scoped_acquire gil;
    try {
      // Runs the pending signal handlers; nonzero means one raised, as Ctrl-C does with
      // `KeyboardInterrupt`. It comes before the test for `progress`, so a run without a callback
      // can be interrupted too.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (progress.is_none()) return true;
      const py::object answer = progress(done);
      // Only the object `False` itself stops the run. A callback that returns nothing gives `None`
      // and the run goes on, as it does for 0.
      stopped_by_callback = answer.ptr() == Py_False;
      return !stopped_by_callback;
    } catch (py::error_already_set& error) {
      // The exception is kept and not thrown through the engine, which is only told to stop.
      failure.emplace(std::move(error));
      return false;
    }
  };

  SimplifyMesh mesh;
  // The engine wants exactly one of the two pointers set, and `is_float` picks the array that was
  // filled.
  mesh.positions_float = positions.is_float ? positions.single.data() : nullptr;
  mesh.positions_double = positions.is_float ? nullptr : positions.twice.data();
  mesh.vertex_count = positions.count;
  mesh.triangles = triangles.data();
  mesh.triangle_count = triangles.size() / 3;
  SimplifyResult result;
  {
    // No Python object may be touched in this block except in the progress callback, which takes
    // the GIL itself. The engine is destroyed before the GIL is taken back.
    py::gil_scoped_release released;
    Simplifier simplifier;
    result = simplifier.simplify(mesh, options);
  }
  // The partial result is dropped and the caller sees the original exception. A callback that
  // returned `False` leaves `failure` empty, so its partial result is returned below.
  if (failure) throw std::move(*failure);

  const auto output_count = static_cast<py::ssize_t>(result.positions.size() / 3);
  py::array output_vertices;
  if (positions.is_float) {
    py::array_t<float> single({output_count, py::ssize_t{3}});
    // The engine already rounded the positions it computed for a float mesh to float, so narrowing
    // them here does not change them.
    std::copy(result.positions.begin(), result.positions.end(), single.mutable_data());
    output_vertices = single;
  } else {
    output_vertices = py::array_t<double>({output_count, py::ssize_t{3}}, result.positions.data());
  }
  py::tuple answer = py::make_tuple(output_vertices, widened(result.triangles, 3),
                                    int64_array(result.vertex_map));
  if (!groups) return answer;
  return py::make_tuple(answer[0], answer[1], answer[2],
                        py::make_tuple(widened(result.group_offsets, 0), widened(result.group_vertices, 0)));
}

}  // namespace

void bind_simplify(py::module_& module) {
  // `py::arg` names pair with the parameters of `simplify` by position, so both lists must keep
  // the same order; many are plain handles, and two swapped names would still compile. Everything
  // after `faces` can be given by keyword only.
  module.def("simplify", &simplify, py::arg("vertices"), py::arg("faces"), py::kw_only(),
             py::arg("ratio") = py::none(), py::arg("vertex_count") = py::none(),
             py::arg("triangle_count") = py::none(), py::arg("max_error") = py::none(),
             py::arg("lock_border") = false, py::arg("feature_angle") = py::none(),
             py::arg("immutable_vertices") = py::none(), py::arg("immutable_edges") = py::none(),
             py::arg("forbidden_edges") = py::none(), py::arg("forbidden_triangles") = py::none(),
             py::arg("progress") = py::none(), py::arg("groups") = false,
             py::arg("placement") = "quadric",
             R"(Simplifies a triangle mesh by edge collapses in the order of their quadric error.

vertices: (n, 3) array of any real dtype that converts to float64 without loss (float32 stays
float32: positions are then rounded to float as they are computed). faces: (m, 3) integer array of
vertex indices, counter-clockwise. At most one of ratio (of the vertices in faces), vertex_count
and triangle_count; max_error bounds the error of each collapse (alone, it is the target); with
none, a tenth of the vertices is kept. lock_border keeps border vertices; feature_angle (degrees)
keeps edges between faces whose normals differ by more, as lines. immutable_vertices (k,),
immutable_edges (k, 2): vertices that never move or go; forbidden_edges (k, 2),
forbidden_triangles (k, 3): what no collapse creates, all in the input's numbering.
placement="volume" orders and places the collapses by the volume they sweep instead, each merged
vertex placed to keep the volume: about as close to the input, at 2.1 to 2.7 times the time.

Returns (vertices, faces, vertex_map): the output positions, (m', 3) int64 faces, and for every
input vertex the output vertex it went into (int64, -1 for a removed one). With groups=True, a
fourth element (offsets, members): the input vertices merged into output vertex i are
members[offsets[i]:offsets[i + 1]], ascending.

progress(fraction) is called between batches of collapses; returning False stops the run, which
returns what it has. The GIL is released while the engine runs; Ctrl-C (KeyboardInterrupt) and an
exception of progress stop it at the next batch and are raised. Bad arrays raise TypeError or
ValueError naming the argument and the position.)");
}

}  // namespace vorel::python
