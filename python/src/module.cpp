// The module `modifier_common`: the library's bookkeeping for Python modifier authors, and the
// simplification engine on numpy arrays when it was built.
#include "bindings.h"
#include "conversions.h"
#include "modifier_common/library.h"

PYBIND11_MODULE(modifier_common, module) {
  namespace py = pybind11;
  module.doc() =
      "The bookkeeping that mesh modifiers share: what every vertex and edge index of an earlier\n"
      "state has become, and constraint lists that answer in the current numbering.\n\n"
      "One index is an int; None stands for NO_INDEX, so a removed vertex resolves to None. In\n"
      "numpy arrays a removed vertex is -1.";
  module.attr("NO_INDEX") = py::int_(vorel::NO_INDEX);
  vorel::python::register_exceptions(module);
  // The framework's registry is set up once, at import, as a C++ client does before first use.
  vorel::TravikModifierCommonLibrary::initialize();
  vorel::python::bind_tables(module);
  vorel::python::bind_constraints(module);
#ifdef MODIFIER_COMMON_PYTHON_SIMPLIFY
  vorel::python::bind_simplify(module);
#endif
}
