// The parts of the Python module, each adding its classes and functions to it.
#pragma once

#include "pybind11/pybind11.h"

namespace vorel::python {

// Adds the records (`Mapping`, `MultiMapping`, `SplitInfo`), the vertex and edge tables and the
// mapping utilities.
void bind_tables(pybind11::module_& module);

// Adds the constraint lists, `CommonConstraints`, `OrientedEdgeVertices` and the collapse
// permissions with their merge. Requires: `bind_tables` ran (the queries take a
// `VerticesModifier`).
void bind_constraints(pybind11::module_& module);

// Adds `simplify`, the engine on numpy arrays.
void bind_simplify(pybind11::module_& module);

}  // namespace vorel::python
