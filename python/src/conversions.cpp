/*
 * Turns Python values into the library's indices and back, and the library's exceptions into
 * Python ones. Single values are checked for type and range one at a time; arrays are first read
 * by numpy, then widened to a 64-bit type chosen by their dtype kind and checked element by
 * element. Both ways end in plain indices, with `None` or -1 turned into `NO_INDEX`, or in an
 * exception that names the argument, so a caller gets no partial result. The exception types are
 * created when the module is set up and are shared with the translator that raises them.
 */
#include "conversions.h"

#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorel::python {

namespace {

// Returns the position of the `flat`-th element of `array` in row-major order, as "[i, j]".
std::string position(const py::array& array, std::size_t flat) {
  std::vector<std::size_t> at(static_cast<std::size_t>(array.ndim()));
  // The last axis varies fastest, so it is split off first: in a (4, 3) array, element 7 gives
  // column 7 % 3 = 1, then row 7 / 3 = 2, hence "[2, 1]".
  for (std::size_t axis = at.size(); axis-- > 0;) {
    const auto extent = static_cast<std::size_t>(array.shape(static_cast<py::ssize_t>(axis)));
    at[axis] = flat % extent;
    flat /= extent;
  }
  std::string text = "[";
  for (std::size_t axis = 0; axis < at.size(); ++axis) {
    if (axis > 0) text += ", ";
    text += std::to_string(at[axis]);
  }
  return text + "]";
}

[[noreturn]] void throw_value_error(const std::string& message) { throw py::value_error(message); }

// Returns `values[k]` of an integer array as an index, -1 as `NO_INDEX`.
template <class T>
index_type checked_index(T value, const py::array& array, std::size_t k, const char* name) {
  // Only floats can be nan, infinite or fractional. They are refused before the cast at the end,
  // which is undefined for values the index type cannot hold.
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value) || value != std::floor(value)) {
      throw_value_error(std::string(name) + position(array, k) + " = " + std::to_string(value) +
                        " is not an integer");
    }
  }
  // This has to precede the range check, which refuses negatives. For `std::uint64_t`, `T(-1)` is
  // the largest value, so a -1 that was cast to uint64 also reads as `NO_INDEX`.
  if (value == T(-1)) return NO_INDEX;
  if (value < T(0) || value > T(NO_INDEX)) {
    throw_value_error(std::string(name) + position(array, k) + " = " +
                      std::to_string(static_cast<long double>(value)) +
                      " is not an index (0 to 4294967295, or -1 for none)");
  }
  return static_cast<index_type>(value);
}

template <class T>
std::vector<index_type> indices_of(const py::array& array, const char* name) {
  // The conversion yields contiguous row-major memory even for a transposed or strided input, so
  // `data[k]` is the element that `position` names for `k`.
  const auto typed = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(array);
  std::vector<index_type> indices(static_cast<std::size_t>(typed.size()));
  const T* data = typed.data();
  for (std::size_t k = 0; k < indices.size(); ++k) {
    indices[k] = checked_index(data[k], array, k, name);
  }
  return indices;
}

}  // namespace

index_type index_from_python(py::handle value, const char* name) {
  if (value.is_none()) return NO_INDEX;
  // Python's bool is a subclass of int, so without the second test `True` would pass as vertex 1.
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    // numpy's integer scalars are not ints, but convert to one without loss.
    if (!py::isinstance(value, py::module_::import("numpy").attr("integer"))) {
      throw py::type_error(std::string(name) + " must be an int or None, not " +
                           std::string(py::str(value.get_type().attr("__name__"))));
    }
  }
  const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  int overflow = 0;
  // An int beyond 64 bits, such as 2**70, sets `overflow` instead of raising, so it gets the same
  // `ValueError` as any other value out of range. A plain -1 is refused as well; only arrays use
  // it for `NO_INDEX`.
  const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0 || result < 0 || result > static_cast<long long>(NO_INDEX)) {
    throw py::value_error(std::string(name) + " = " + std::string(py::str(py::handle(number))) +
                          " is not an index (0 to 4294967295, or None)");
  }
  return static_cast<index_type>(result);
}

py::object index_to_python(index_type index) {
  if (index == NO_INDEX) return py::none();
  return py::int_(index);
}

std::vector<index_type> indices_from_python(py::handle values, const char* name) {
  // Both types are iterable, and bytes even yield ints: b"ab" would pass as the indices 97 and 98.
  if (py::isinstance<py::str>(values) || py::isinstance<py::bytes>(values)) {
    throw py::type_error(std::string(name) + " must be an iterable of ints");
  }
  std::vector<index_type> indices;
  std::size_t k = 0;
  for (py::handle value : py::iter(values)) {
    const std::string label = std::string(name) + "[" + std::to_string(k++) + "]";
    indices.push_back(index_from_python(value, label.c_str()));
  }
  return indices;
}

std::vector<index_type> index_array_from_python(py::handle values, const char* name,
                                                std::size_t columns) {
  const py::array array = py::module_::import("numpy").attr("asarray")(values);
  const char kind = array.dtype().kind();
  const std::size_t size = static_cast<std::size_t>(array.size());
  // An empty array skips the shape check because numpy gives an empty list the shape (0,), not (0,
  // 2).
  if (columns > 0 && size > 0 &&
      (array.ndim() != 2 || array.shape(1) != static_cast<py::ssize_t>(columns))) {
    throw py::value_error(std::string(name) + " must have the shape (n, " +
                          std::to_string(columns) + "), not " +
                          std::string(py::str(py::object(array.attr("shape")))));
  }
  // numpy also gives an empty list the dtype float64. Empty arrays of the kinds listed here go on
  // to the switch and raise `TypeError`.
  if (size == 0 && kind != 'b' && kind != 'O' && kind != 'U' && kind != 'S' && kind != 'c') {
    return {};
  }
  // Signed and unsigned kinds are read separately, as a large uint64 would turn negative in int64.
  // A list such as [1, None] has the dtype object and is refused.
  switch (kind) {
    case 'i':
      return indices_of<std::int64_t>(array, name);
    case 'u':
      return indices_of<std::uint64_t>(array, name);
    case 'f':
      return indices_of<double>(array, name);
    default:
      throw py::type_error(std::string(name) + " must hold integers, not " +
                           std::string(py::str(array.dtype())));
  }
}

py::array_t<std::int64_t> index_array_to_python(const index_type* indices, std::size_t count,
                                                std::size_t columns) {
  std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(count)};
  // `count` is the number of indices, not of rows: 6 with 3 columns gives the shape (2, 3). It
  // must be a multiple of `columns`, since the loop writes `count` elements.
  if (columns > 0) shape = {static_cast<py::ssize_t>(count / columns), static_cast<py::ssize_t>(columns)};
  py::array_t<std::int64_t> array(shape);
  std::int64_t* out = array.mutable_data();
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = indices[k] == NO_INDEX ? -1 : static_cast<std::int64_t>(indices[k]);
  }
  return array;
}

void register_exceptions(py::module_& module) {
  // The types are static so that the translator, a lambda without captures, can reach them.
  static py::exception<std::bad_optional_access> removed(module, "RemovedVertexError",
                                                         PyExc_LookupError);
  static py::exception<std::logic_error> cycle(module, "RecordCycleError", PyExc_RuntimeError);
  removed.doc() =
      "A constraint query or an oriented edge's update met a vertex that was removed.";
  cycle.doc() = "A walk through the recorded replacements came back to where it started.";
  // Most specific first: invalid_argument, length_error and out_of_range are logic_errors too.
  py::register_exception_translator([](std::exception_ptr thrown) {
    if (!thrown) return;
    try {
      // An exception that none of the handlers names leaves the translator again, and pybind11
      // passes it to the next one.
      std::rethrow_exception(thrown);
    } catch (const std::bad_optional_access& error) {
      PyErr_SetString(removed.ptr(), "a vertex on the way was removed");
    } catch (const std::invalid_argument& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::length_error& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::out_of_range& error) {
      PyErr_SetString(PyExc_IndexError, error.what());
    } catch (const std::logic_error& error) {
      PyErr_SetString(cycle.ptr(), error.what());
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, "out of memory");
    }
  });
}

}  // namespace vorel::python
