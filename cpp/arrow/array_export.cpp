#include "arrow/array_export.h"

#include <memory>
#include <utility>

#include "arrow/export_internal.h"
#include "arrow/imported_table.h"
#include "module/py_ref.h"

namespace vorn::arrow {

void export_float64(std::vector<double> values, ArrowArray* array, ArrowSchema* schema) {
  auto owner = std::make_shared<const std::vector<double>>(std::move(values));
  const void* data = owner->empty() ? internal::empty_buffer() : owner->data();
  const auto length = static_cast<int64_t>(owner->size());
  internal::make_array(array, length, {nullptr, data}, std::move(owner));
  internal::make_schema(schema, "g", "", ARROW_FLAG_NULLABLE);
}

PyObject* float64_to_pyarrow(std::vector<double> values) {
  using module::PyRef;
  // Heap owners release whatever pyarrow has not taken over when this function returns.
  OwnedArray array(new ArrowArray{});
  OwnedSchema schema(new ArrowSchema{});
  export_float64(std::move(values), array.get(), schema.get());

  PyRef array_class = module::pyarrow_attr("Array");
  if (!array_class) return nullptr;
  PyRef array_address = module::address_of(array.get());
  PyRef schema_address = module::address_of(schema.get());
  if (!array_address || !schema_address) return nullptr;
  return PyObject_CallMethod(array_class.get(), "_import_from_c", "OO", array_address.get(),
                             schema_address.get());
}

}  // namespace vorn::arrow
