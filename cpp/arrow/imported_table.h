// ImportedTable: record batches received through the Arrow C interfaces, kept zero-copy. It owns
// the imported schema and every imported array and releases each exactly once when destroyed.
// Batches are kept as chunks (no concatenation copy); readers walk the chunks of a column in order.
// Column lookups are by exact name, formats are the C data interface format strings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/c_abi.h"

namespace vorn::arrow {

// Releases an ArrowSchema / ArrowArray (if not already released) and frees the holder.
struct SchemaReleaser {
  void operator()(ArrowSchema* schema) const;
};
struct ArrayReleaser {
  void operator()(ArrowArray* array) const;
};

// An imported structure on the heap, so views into it stay valid when the owner moves.
using OwnedSchema = std::unique_ptr<ArrowSchema, SchemaReleaser>;
using OwnedArray = std::unique_ptr<ArrowArray, ArrayReleaser>;

// Moves a producer's structure into a new owner and marks the source released (the C interface's
// "move"): from then on only the owner releases it. A null or released source gives an owner of a
// released structure.
OwnedSchema take_schema(ArrowSchema* source);
OwnedArray take_array(ArrowArray* source);

// One column of one batch: logical row r of the batch is physical slot `offset + r` of `array`
// (the parent struct's offset is already added in).
struct ColumnChunk {
  const ArrowArray* array = nullptr;
  int64_t offset = 0;
  int64_t length = 0;
};

class ImportedTable {
 public:
  // `schema` must be a struct schema ("+s"); its children describe the columns.
  explicit ImportedTable(OwnedSchema schema);

  // A batch given as one struct array whose children are the columns (stream, PyCapsule).
  void add_struct_batch(OwnedArray batch);
  // A batch given as one array per column (pyarrow.RecordBatch columns), `length` rows.
  void add_column_batch(std::vector<OwnedArray> columns, int64_t length);

  const ArrowSchema& schema() const { return *schema_; }
  int64_t num_columns() const { return schema_->n_children; }
  const ArrowSchema& column_schema(int64_t col) const { return *schema_->children[col]; }
  std::string_view column_name(int64_t col) const;
  std::string_view column_format(int64_t col) const;
  // First column with exactly this name (case-sensitive); nullopt when absent.
  std::optional<int64_t> find_column(std::string_view name) const;

  size_t num_batches() const { return batches_.size(); }
  int64_t batch_length(size_t batch) const { return batches_[batch].length; }
  int64_t num_rows() const;
  // Valid only for batches that passed layout_problem().
  ColumnChunk column(size_t batch, int64_t col) const;

  // Why a batch cannot be read against the schema (column count, child lengths, buffer counts of
  // the types we read), or nullopt when it can. Producers we trust never trip this; it keeps a
  // malformed batch from being read out of bounds.
  std::optional<std::string> layout_problem(size_t batch) const;

 private:
  struct Batch {
    int64_t length = 0;
    std::vector<ColumnChunk> columns;
  };
  OwnedSchema schema_;
  std::vector<OwnedArray> arrays_;  // everything we release
  std::vector<Batch> batches_;
};

// Reads validity bit `slot` of an array; true (valid) when the array carries no bitmap.
inline bool is_valid_slot(const ArrowArray& array, int64_t slot) {
  if (array.null_count == 0 || array.n_buffers < 1 || array.buffers[0] == nullptr) return true;
  auto bits = static_cast<const uint8_t*>(array.buffers[0]);
  return (bits[slot >> 3] >> (slot & 7)) & 1;
}

}  // namespace vorn::arrow
