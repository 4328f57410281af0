/*
 * Holds Arrow data taken over from a producer and gives column views into it. take_schema and
 * take_array move a C struct into a heap copy owned by a unique_ptr whose releaser calls release
 * once and deletes the copy, leaving the source marked released. ImportedTable keeps the schema
 * and every array alive while its batches store ColumnChunk views with a combined offset and the
 * batch length. layout_problem reports a batch whose columns cannot be read as the schema
 * describes.
 */
#include "arrow/imported_table.h"

#include <cstring>
#include <utility>

namespace vorn::arrow {

void SchemaReleaser::operator()(ArrowSchema* schema) const {
  // A copy taken from a null or released source has release null, so only the heap struct is
  // freed.
  if (schema->release != nullptr) schema->release(schema);
  delete schema;
}

void ArrayReleaser::operator()(ArrowArray* array) const {
  if (array->release != nullptr) array->release(array);
  delete array;
}

OwnedSchema take_schema(ArrowSchema* source) {
  OwnedSchema owned(new ArrowSchema{});
  if (source != nullptr && source->release != nullptr) {
    // A bitwise copy plus nulling the source's release moves ownership, so the producer's callback
    // runs only through the new copy.
    std::memcpy(owned.get(), source, sizeof(ArrowSchema));
    source->release = nullptr;
  }
  return owned;
}

OwnedArray take_array(ArrowArray* source) {
  OwnedArray owned(new ArrowArray{});
  if (source != nullptr && source->release != nullptr) {
    std::memcpy(owned.get(), source, sizeof(ArrowArray));
    source->release = nullptr;
  }
  return owned;
}

ImportedTable::ImportedTable(OwnedSchema schema) : schema_(std::move(schema)) {}

void ImportedTable::add_struct_batch(OwnedArray batch) {
  Batch b;
  b.length = batch->length;
  b.columns.reserve(static_cast<size_t>(batch->n_children));
  for (int64_t col = 0; col < batch->n_children; ++col) {
    // Borrowed from the struct array, which stays owned in arrays_; e.g. struct offset 2 and child
    // offset 1 give a chunk starting at child index 3.
    const ArrowArray* child = batch->children[col];
    // A struct's offset slices its children too.
    b.columns.push_back({child, child->offset + batch->offset, batch->length});
  }
  arrays_.push_back(std::move(batch));
  batches_.push_back(std::move(b));
}

void ImportedTable::add_column_batch(std::vector<OwnedArray> columns, int64_t length) {
  Batch b;
  b.length = length;
  b.columns.reserve(columns.size());
  for (auto& column : columns) {
    // A top-level column's own offset is its only slicing.
    b.columns.push_back({column.get(), column->offset, length});
    arrays_.push_back(std::move(column));
  }
  batches_.push_back(std::move(b));
}

std::string_view ImportedTable::column_name(int64_t col) const {
  const char* name = schema_->children[col]->name;
  // A null name reads as empty, so find_column("") can match it.
  return name == nullptr ? std::string_view{} : std::string_view{name};
}

std::string_view ImportedTable::column_format(int64_t col) const {
  const char* format = schema_->children[col]->format;
  return format == nullptr ? std::string_view{} : std::string_view{format};
}

std::optional<int64_t> ImportedTable::find_column(std::string_view name) const {
  for (int64_t col = 0; col < num_columns(); ++col) {
    // Returns the first match when names repeat.
    if (column_name(col) == name) return col;
  }
  return std::nullopt;
}

int64_t ImportedTable::num_rows() const {
  int64_t rows = 0;
  for (const auto& b : batches_) rows += b.length;
  return rows;
}

ColumnChunk ImportedTable::column(size_t batch, int64_t col) const {
  // batch and col must be in range; nothing is checked here.
  return batches_[batch].columns[static_cast<size_t>(col)];
}

namespace {

// Buffer count of the layouts we read; nullopt for the others (not read, so not checked).
std::optional<int64_t> expected_buffers(std::string_view format) {
  constexpr std::string_view kPrimitives = "csilCSILfg";
  // Primitive integer and float formats carry a validity and a values buffer.
  if (format.size() == 1 && kPrimitives.find(format[0]) != std::string_view::npos) return 2;
  // Utf8 and LargeUtf8 add an offsets buffer.
  if (format == "u" || format == "U") return 3;
  // Timestamp formats such as "tsn:" have the same two buffers as primitives.
  if (format.size() >= 4 && format.substr(0, 2) == "ts") return 2;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ImportedTable::layout_problem(size_t batch) const {
  const Batch& b = batches_[batch];
  if (static_cast<int64_t>(b.columns.size()) != num_columns()) {
    return "batch " + std::to_string(batch) + " has " + std::to_string(b.columns.size()) +
           " columns but the schema has " + std::to_string(num_columns());
  }
  for (int64_t col = 0; col < num_columns(); ++col) {
    const ColumnChunk& chunk = b.columns[static_cast<size_t>(col)];
    const std::string column = "column '" + std::string(column_name(col)) + "'";
    // A released column has no buffers left to read.
    if (chunk.array == nullptr || chunk.array->release == nullptr) {
      return column + " of batch " + std::to_string(batch) + " is released";
    }
    // chunk.offset - array->offset is the parent struct's offset s, and the child needs s + batch
    // length rows; e.g. s 2 and batch length 5 need a child length of 7.
    if (chunk.offset < 0 || chunk.array->length < chunk.offset - chunk.array->offset + b.length) {
      return column + " of batch " + std::to_string(batch) + " has " +
             std::to_string(chunk.array->length) + " rows, fewer than the batch's " +
             std::to_string(b.length);
    }
    auto buffers = expected_buffers(column_format(col));
    if (!buffers) continue;
    if (chunk.array->n_buffers != *buffers) {
      return column + " of batch " + std::to_string(batch) + " has " +
             std::to_string(chunk.array->n_buffers) + " buffers, its type '" +
             std::string(column_format(col)) + "' has " + std::to_string(*buffers);
    }
    // Index 1 is the values buffer of two-buffer layouts and the offsets buffer of strings; an
    // empty batch may leave it null.
    if (b.length > 0 && chunk.array->buffers[1] == nullptr) {
      return column + " of batch " + std::to_string(batch) + " has no value buffer";
    }
  }
  return std::nullopt;
}

}  // namespace vorn::arrow
