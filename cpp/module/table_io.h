// The pyarrow side of _compute_arrow and _analyze_ic_arrow: a pyarrow.Table in (as an Arrow C
// stream, split into instruments, built into a Session) and the output batch back out.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrow/imported_table.h"
#include "module/py_ref.h"
#include "session/compute.h"
#include "session/session.h"

namespace vorn::module {

// table.to_batches() and table.schema through RecordBatchReader.from_batches into a native
// stream, read to the end. Nullopt with a Python error set: pyarrow's own exceptions as raised,
// RuntimeError "Arrow FFI: {}" / "Arrow read: {}" / "concat: {}", ValueError "empty input".
std::optional<arrow::ImportedTable> import_table(PyObject* table);

// import_table, the key-column checks, the fields that `texts` read (a compile error is raised
// here), the split into instruments reading only those fields, and Session::build; null with a
// Python error set (VornFactorError for column, compile and session errors).
std::unique_ptr<session::Session> session_from_table(PyObject* table,
                                                     const std::vector<std::string>& texts);

// The batch as a pyarrow.Table, or a pandas DataFrame when `output` is exactly "pandas".
// New reference, or null with a Python error set.
PyObject* export_output(session::OutputBatch batch, const std::string& output);

}  // namespace vorn::module
