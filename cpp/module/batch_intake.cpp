/*
 * Brings a record batch from Python into an arrow::ImportedTable, and sends a float64 column back
 * as a pyarrow.Array. import_record_batch first tries the Arrow PyCapsule interface, where
 * __arrow_c_array__ returns a schema capsule and an array capsule. An object without that
 * attribute goes through pyarrow's RecordBatch instead, exporting the schema and every column with
 * _export_to_c. Both paths demand a struct schema and end in checked(), which turns a layout
 * problem into RuntimeError. The C structs are put under owner objects before anything can fail,
 * so every early return goes through those owners.
 */
#include "module/batch_intake.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "arrow/array_export.h"
#include "module/py_ref.h"

namespace vorn::module {

using arrow::ImportedTable;
using arrow::OwnedArray;
using arrow::OwnedSchema;
using arrow::take_array;
using arrow::take_schema;

namespace {



// The pointer inside a capsule that must carry `expected` as its name; null with TypeError set.
void* capsule_pointer(PyObject* capsule, const char* expected) {
  // Exact check: capsule subclasses are refused.
  if (!PyCapsule_CheckExact(capsule)) {
    PyErr_Format(PyExc_TypeError, "Expected PyCapsule, got %s", Py_TYPE(capsule)->tp_name);
    return nullptr;
  }
  const char* name = PyCapsule_GetName(capsule);
  // A capsule created without a name gives null with no error set, so a TypeError is supplied
  // here; an error already pending is kept.
  if (name == nullptr) {
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_TypeError, "Expected schema PyCapsule to have name set.");
    }
    return nullptr;
  }
  if (std::strcmp(name, expected) != 0) {
    PyErr_Format(PyExc_TypeError, "Expected name '%s' in PyCapsule, instead got '%s'", expected,
                 name);
    return nullptr;
  }
  // The name just compared is passed back, so this lookup matches it.
  return PyCapsule_GetPointer(capsule, name);
}

bool is_struct(const ArrowSchema& schema) {
  // "+s" is the Arrow C data interface format string for a struct, whose children are the columns.
  return schema.format != nullptr && std::strcmp(schema.format, "+s") == 0;
}

std::optional<ImportedTable> checked(ImportedTable table) {
  // A reported layout problem becomes a RuntimeError and the table is not returned.
  if (auto problem = table.layout_problem(0)) {
    PyErr_Format(PyExc_RuntimeError, "Arrow FFI: %s", problem->c_str());
    return std::nullopt;
  }
  return table;
}

std::optional<ImportedTable> from_capsules(PyObject* method) {
  PyRef result = PyRef::steal(PyObject_CallNoArgs(method));
  if (!result) return std::nullopt;
  if (!PyTuple_Check(result.get())) {
    PyErr_SetString(PyExc_TypeError, "Expected __arrow_c_array__ to return a tuple.");
    return std::nullopt;
  }
  if (PyTuple_GET_SIZE(result.get()) != 2) {
    PyErr_Format(PyExc_TypeError,
                 "Expected __arrow_c_array__ to return a tuple of 2 PyCapsules, got %zd items.",
                 PyTuple_GET_SIZE(result.get()));
    return std::nullopt;
  }
  // Both capsule pointers are checked before take_schema and take_array run, so a wrong second
  // capsule leaves neither struct taken over.
  auto* raw_schema =
      static_cast<ArrowSchema*>(capsule_pointer(PyTuple_GET_ITEM(result.get(), 0), "arrow_schema"));
  if (raw_schema == nullptr) return std::nullopt;
  auto* raw_array =
      static_cast<ArrowArray*>(capsule_pointer(PyTuple_GET_ITEM(result.get(), 1), "arrow_array"));
  if (raw_array == nullptr) return std::nullopt;

  OwnedSchema schema = take_schema(raw_schema);
  OwnedArray array = take_array(raw_array);
  // In the Arrow C data interface a null release marks a struct that was already released or moved
  // out, so it cannot be imported again.
  if (schema->release == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "Arrow FFI: the schema capsule was already consumed");
    return std::nullopt;
  }
  if (!is_struct(*schema)) {
    PyErr_SetString(PyExc_TypeError, "Expected Struct type from __arrow_c_array.");
    return std::nullopt;
  }
  if (array->release == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "Arrow FFI: the array capsule was already consumed");
    return std::nullopt;
  }
  ImportedTable table(std::move(schema));
  table.add_struct_batch(std::move(array));
  return checked(std::move(table));
}

// "module.Name" of a type, as the TypeError below reports it.
std::string type_path(PyObject* type) {
  std::string out;
  for (const char* attr : {"__module__", "__name__"}) {
    PyRef part = PyRef::steal(PyObject_GetAttrString(type, attr));
    const char* text = part ? PyUnicode_AsUTF8(part.get()) : nullptr;
    // A missing or non-str attribute becomes "?" and its error is cleared, so the TypeError raised
    // afterwards is not replaced.
    if (text == nullptr) {
      PyErr_Clear();
      text = "?";
    }
    if (!out.empty()) out += '.';
    out += text;
  }
  return out;
}

// Calls `obj._export_to_c(address of target)`; false with the Python error set.
template <class Struct>
bool export_to(PyObject* obj, Struct* target) {
  // The struct's address, as made by address_of, is the only argument _export_to_c receives; a
  // null result means the export failed with the error set.
  PyRef address = address_of(target);
  if (!address) return false;
  PyRef result = PyRef::steal(PyObject_CallMethod(obj, "_export_to_c", "O", address.get()));
  return static_cast<bool>(result);
}

std::optional<ImportedTable> from_record_batch(PyObject* batch) {
  PyRef record_batch = pyarrow_attr("RecordBatch");
  if (!record_batch) return std::nullopt;
  // PyObject_IsInstance gives -1 on error, 0 for no and 1 for yes.
  int is_batch = PyObject_IsInstance(batch, record_batch.get());
  if (is_batch < 0) return std::nullopt;
  if (is_batch == 0) {
    const std::string expected = type_path(record_batch.get());
    const std::string found = type_path(reinterpret_cast<PyObject*>(Py_TYPE(batch)));
    PyErr_Format(PyExc_TypeError, "Expected instance of %s, got %s", expected.c_str(),
                 found.c_str());
    return std::nullopt;
  }

  // Owners are created before the export call so that a half-finished export is released too.
  OwnedSchema schema(new ArrowSchema{});
  {
    PyRef py_schema = get_attr(batch, "schema");
    // The schema comes from batch.schema, exported apart from the columns.
    if (!py_schema || !export_to(py_schema.get(), schema.get())) return std::nullopt;
  }
  if (!is_struct(*schema)) {
    PyErr_SetString(PyExc_TypeError, "Expected Struct type from __arrow_c_array.");
    return std::nullopt;
  }
  PyRef num_rows = get_attr(batch, "num_rows");
  if (!num_rows) return std::nullopt;
  // -1 with an error pending means num_rows could not be read as a long long.
  const long long length = PyLong_AsLongLong(num_rows.get());
  if (length == -1 && PyErr_Occurred()) return std::nullopt;

  PyRef columns = get_attr(batch, "columns");
  if (!columns) return std::nullopt;
  // PySequence_Fast gives a list or tuple, so the columns can be read by index; its message is
  // used when columns is not a sequence.
  PyRef column_list = PyRef::steal(PySequence_Fast(columns.get(), "RecordBatch.columns"));
  if (!column_list) return std::nullopt;
  std::vector<OwnedArray> arrays;
  const Py_ssize_t n_columns = PySequence_Fast_GET_SIZE(column_list.get());
  for (Py_ssize_t col = 0; col < n_columns; ++col) {
    // Each column's owner is pushed before its export, so a failure at column k still has owners
    // for columns 0 to k.
    arrays.emplace_back(new ArrowArray{});
    if (!export_to(PySequence_Fast_GET_ITEM(column_list.get(), col), arrays.back().get())) {
      return std::nullopt;
    }
  }
  ImportedTable table(std::move(schema));
  // The row count read from num_rows goes with the separately exported columns.
  table.add_column_batch(std::move(arrays), length);
  return checked(std::move(table));
}

}  // namespace

std::optional<ImportedTable> import_record_batch(PyObject* batch) {
  PyRef method = PyRef::steal(PyObject_GetAttrString(batch, "__arrow_c_array__"));
  if (method) return from_capsules(method.get());
  // Only a missing attribute selects the RecordBatch path; any other error from the lookup is
  // returned.
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return std::nullopt;
  PyErr_Clear();
  return from_record_batch(batch);
}

PyObject* float64_to_pyarrow(Column values) {
  // Heap owners release whatever pyarrow has not taken over when this function returns.
  arrow::OwnedArray array(new ArrowArray{});
  arrow::OwnedSchema schema(new ArrowSchema{});
  // export_float64 fills both structs, taking the column by value.
  arrow::export_float64(std::move(values), array.get(), schema.get());

  PyRef array_class = pyarrow_attr("Array");
  if (!array_class) return nullptr;
  PyRef array_address = address_of(array.get());
  PyRef schema_address = address_of(schema.get());
  if (!array_address || !schema_address) return nullptr;
  // pyarrow reads the two addresses and takes over the structs; the result is a new reference, or
  // null with an error set.
  return PyObject_CallMethod(array_class.get(), "_import_from_c", "OO", array_address.get(),
                             schema_address.get());
}

}  // namespace vorn::module
