/*
 * Moves tables between pyarrow and the native Arrow layer through the Arrow C stream interface,
 * passing stack struct addresses to pyarrow's _export_to_c and _import_from_c as Python ints.
 * import_table wraps a table's batches in a RecordBatchReader, exports it into a native stream,
 * reads it to the end and checks the batches. session_from_table adds the key-column checks,
 * compiles the factor texts into the fields they read, splits the rows per instrument and builds
 * the session. export_output runs the other way: it exports the output batch into a stream that
 * pyarrow reads into a Table. Throughout, StreamOwner releases any stream that no consumer took
 * over.
 */
#include "module/table_io.h"

#include <utility>

#include "arrow/batch_export.h"
#include "arrow/split.h"
#include "arrow/stream_import.h"
#include "module/errors.h"

namespace vorn::module {

namespace {

// Releases the stream if it is still ours when the scope ends (the producer failed half-way, or
// pyarrow refused to take it over).
struct StreamOwner {
  // Value-initialised, so release is null until a producer fills the stream; a null release is the
  // mark of a stream nobody owns.
  ArrowArrayStream stream{};
  ~StreamOwner() {
    // Under the Arrow C stream contract, a consumer that takes the stream over sets release to
    // null, so this fires only when nobody did.
    if (stream.release != nullptr) stream.release(&stream);
  }
};

const char* io_prefix(arrow::ArrowIoError::Kind kind) {
  switch (kind) {
    case arrow::ArrowIoError::Kind::Ffi: return "Arrow FFI: ";
    case arrow::ArrowIoError::Kind::Read: return "Arrow read: ";
    case arrow::ArrowIoError::Kind::Concat: return "concat: ";
  }
  // Reached only for a kind value outside the three enumerators; the message then carries no
  // prefix.
  return "";
}

PyObject* raise_io(const arrow::ArrowIoError& error) {
  return raise(PyExc_RuntimeError, io_prefix(error.kind) + error.message);
}

}  // namespace

std::optional<arrow::ImportedTable> import_table(PyObject* table) {
  // Looked up before touching the table, so a missing pyarrow fails with ImportError first.
  PyRef reader_class = pyarrow_attr("RecordBatchReader");
  if (!reader_class) return std::nullopt;
  PyRef batches = PyRef::steal(PyObject_CallMethod(table, "to_batches", nullptr));
  if (!batches) return std::nullopt;
  PyRef schema = get_attr(table, "schema");
  if (!schema) return std::nullopt;
  // from_batches is given the table's schema explicitly, so the reader has a schema even when
  // to_batches returns an empty list.
  PyRef reader = PyRef::steal(PyObject_CallMethod(reader_class.get(), "from_batches", "OO",
                                                  schema.get(), batches.get()));
  if (!reader) return std::nullopt;

  StreamOwner owner;
  PyRef address = address_of(&owner.stream);
  if (!address) return std::nullopt;
  PyRef exported =
      PyRef::steal(PyObject_CallMethod(reader.get(), "_export_to_c", "O", address.get()));
  if (!exported) return std::nullopt;

  auto imported = arrow::import_stream(&owner.stream);
  if (!imported) {
    raise_io(imported.error());
    return std::nullopt;
  }
  // A table with zero batches is rejected as ValueError "empty input", after the stream has been
  // read but before the batch checks.
  if (imported->num_batches() == 0) {
    raise(PyExc_ValueError, "empty input");
    return std::nullopt;
  }
  if (auto checked = arrow::check_batches(*imported); !checked) {
    raise_io(checked.error());
    return std::nullopt;
  }
  return std::move(imported).value();
}

std::unique_ptr<session::Session> session_from_table(PyObject* table,
                                                     const std::vector<std::string>& texts) {
  auto imported = import_table(table);
  if (!imported) return nullptr;
  // Key-column failures surface as VornFactorError, unlike import_table's RuntimeError and
  // ValueError.
  if (auto checked = arrow::check_key_columns(*imported); !checked) {
    raise_factor_error(checked.error());
    return nullptr;
  }
  auto fields = session::fields_read_by(texts);
  if (!fields) {
    raise_factor_error(fields.error());
    return nullptr;
  }
  // Passing the field set restricts the split to the columns the factors actually read.
  auto instruments = arrow::split_instruments(*imported, &fields.value());
  if (!instruments) {
    raise_factor_error(instruments.error());
    return nullptr;
  }
  auto session = session::Session::build(std::move(instruments).value());
  if (!session) {
    raise_factor_error(session.error());
    return nullptr;
  }
  return std::move(session).value();
}

PyObject* export_output(session::OutputBatch batch, const std::string& output) {
  StreamOwner owner;
  // If the export fails, StreamOwner releases whatever the exporter left in the stream.
  if (auto exported = arrow::export_batch_stream(std::move(batch), &owner.stream); !exported) {
    return raise_factor_error(exported.error());
  }
  PyRef reader_class = pyarrow_attr("RecordBatchReader");
  if (!reader_class) return nullptr;
  PyRef address = address_of(&owner.stream);
  if (!address) return nullptr;
  PyRef reader = PyRef::steal(
      PyObject_CallMethod(reader_class.get(), "_import_from_c", "O", address.get()));
  if (!reader) return nullptr;
  PyRef table = PyRef::steal(PyObject_CallMethod(reader.get(), "read_all", nullptr));
  if (!table) return nullptr;
  // The to_pandas result, or null with its error, is returned directly, and the table's PyRef then
  // drops the intermediate Table.
  if (output == "pandas") return PyObject_CallMethod(table.get(), "to_pandas", nullptr);
  return table.release();
}

}  // namespace vorn::module
