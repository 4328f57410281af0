// Exporting one Float64 array (the result column of the utils kernels) through the C data
// interface, and handing it to pyarrow.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "arrow/c_abi.h"

namespace vorn::arrow {

// Fills `array` and `schema` (format "g", nullable flag, no validity buffer) zero-copy over
// `values`. Ownership: the caller owns both structures and releases each exactly once, or hands
// them to a consumer that does.
void export_float64(std::vector<double> values, ArrowArray* array, ArrowSchema* schema);

// The values as a pyarrow.Array, via pyarrow.Array._import_from_c(array address, schema address).
// Returns a new reference, or null with the Python error set (pyarrow's own exception). Nothing
// leaks on failure: whatever pyarrow did not take over is released here. Needs the GIL.
PyObject* float64_to_pyarrow(std::vector<double> values);

}  // namespace vorn::arrow
