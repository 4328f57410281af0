// The record batch argument of the utils functions and their result arrays: anything with
// __arrow_c_array__ (the Arrow PyCapsule protocol), else a pyarrow.RecordBatch through its
// _export_to_c methods; results leave as pyarrow Float64 arrays.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "arrow/imported_table.h"
#include "core/column.h"

namespace vorn::module {

// The batch as an ImportedTable with one chunk, or nullopt with a Python error set:
// - TypeError for a protocol result that is not a tuple of two capsules named "arrow_schema" and
//   "arrow_array", for a non-struct array, and for an object that is neither a protocol provider
//   nor a pyarrow.RecordBatch ("Expected instance of pyarrow.lib.RecordBatch, got {mod}.{cls}");
// - RuntimeError "Arrow FFI: {}" for a batch whose children do not match its schema;
// - whatever the object's own methods raise.
// Ownership: the capsules' structures are moved out (the capsules' destructors then find them
// released); the returned table releases them. Needs the GIL.
std::optional<arrow::ImportedTable> import_record_batch(PyObject* batch);

// The values as a pyarrow.Array, via pyarrow.Array._import_from_c(array address, schema address),
// zero-copy. Returns a new reference, or null with the Python error set (pyarrow's own exception).
// Nothing leaks on failure: whatever pyarrow did not take over is released here. Needs the GIL.
PyObject* float64_to_pyarrow(Column values);

}  // namespace vorn::module
