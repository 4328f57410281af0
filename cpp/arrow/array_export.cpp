/*
 * Wraps a column in a shared owner and exports it as one Float64 array whose value buffer points
 * into that column, or at the shared empty buffer when the column holds no values.
 */
#include "arrow/array_export.h"

#include <memory>
#include <utility>

#include "arrow/export_internal.h"

namespace vorn::arrow {

void export_float64(Column values, ArrowArray* array, ArrowSchema* schema) {
  auto owner = std::make_shared<const Column>(std::move(values));
  const void* data = owner->empty() ? internal::empty_buffer() : owner->data();
  const auto length = static_cast<int64_t>(owner->size());
  internal::make_array(array, length, {nullptr, data}, std::move(owner));
  internal::make_schema(schema, "g", "", ARROW_FLAG_NULLABLE);
}

}  // namespace vorn::arrow
