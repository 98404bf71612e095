// How indices cross between Python and the library, shared by every binding of the module.
//
// One index is a Python int from 0 to NO_INDEX; `None` stands for `NO_INDEX` both ways, so a
// removed vertex reads as `None`. Arrays of indices are numpy arrays, where `NO_INDEX` is -1.
// Every conversion refuses what does not fit with an exception that names the argument: a value
// of the wrong type is a `TypeError`, an int out of range a `ValueError`.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "modifier_common/mapping.h"
#include "pybind11/numpy.h"
#include "pybind11/pybind11.h"

namespace vorel::python {

namespace py = pybind11;

// Returns `value` as an index: `None` gives `NO_INDEX`. Throws `TypeError` for anything but an
// int or `None` (bools included), `ValueError` for an int below 0 or above `NO_INDEX`.
index_type index_from_python(py::handle value, const char* name);

// Returns `index` as Python sees it: `None` for `NO_INDEX`, the int otherwise.
py::object index_to_python(index_type index);

// Returns the indices of an iterable of ints (or `None`), as `index_from_python` reads each; the
// message names `name[i]`.
std::vector<index_type> indices_from_python(py::handle values, const char* name);

// Returns the integer array `values` as indices, row-major, with its shape checked to end in
// `columns` columns (0: a flat array of any length). A numpy array of any integer dtype, or an
// integral float array, or a sequence numpy reads as one; -1 gives `NO_INDEX`. Throws
// `TypeError` for other dtypes and `ValueError` naming the position of a value below -1, above
// `NO_INDEX` or not integral, or for a wrong shape.
std::vector<index_type> index_array_from_python(py::handle values, const char* name,
                                                std::size_t columns);

// Returns a new int64 array of `indices` with `NO_INDEX` as -1, shaped `rows` by `columns` (0
// columns: flat).
py::array_t<std::int64_t> index_array_to_python(const index_type* indices, std::size_t count,
                                                std::size_t columns);

// Registers the translation of the library's exceptions into Python's: `std::bad_optional_access`
// (a removed vertex met by a query) into `RemovedVertexError`, a `LookupError`;
// `std::invalid_argument` and `std::length_error` into `ValueError`; `std::out_of_range` into
// `IndexError`; other `std::logic_error`s (a cycle of records) into `RecordCycleError`, a
// `RuntimeError`; `std::bad_alloc` into `MemoryError`.
void register_exceptions(py::module_& module);

}  // namespace vorel::python
