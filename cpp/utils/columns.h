// Typed views over the columns of one imported record batch, and the lookups that find and
// type-check them. Views borrow the batch's buffers: they stay valid while the ImportedTable lives
// and are read-only, so worker threads may share them once the GIL is released.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "arrow/imported_table.h"
#include "utils/utils_error.h"

namespace vorn::utils {

// The validity bitmap of a column slice; "no bitmap" means every row is valid.
struct NullMask {
  const uint8_t* bits = nullptr;
  int64_t bit_offset = 0;

  bool is_null(size_t row) const {
    if (bits == nullptr) return false;
    const int64_t slot = bit_offset + static_cast<int64_t>(row);
    return ((bits[slot >> 3] >> (slot & 7)) & 1) == 0;
  }
  // Whether any of the first `rows` rows is null.
  bool any_null(size_t rows) const;
};

struct Float64Column {
  std::span<const double> values;
  NullMask nulls;
};

struct Int64Column {
  std::span<const int64_t> values;
  NullMask nulls;
};

// Variable-length strings (Utf8: 32-bit offsets), `offsets` already advanced to the first string.
struct StringArrayView {
  const int32_t* offsets = nullptr;
  const char* data = nullptr;
  int64_t length = 0;
  NullMask nulls;

  std::string_view at(int64_t i) const {
    const int32_t begin = offsets[i];
    return {data + begin, static_cast<size_t>(offsets[i + 1] - begin)};
  }
};

// A symbol column: plain Utf8 (keys == nullptr), or Int32 keys into a Utf8 dictionary.
struct SymbolColumn {
  StringArrayView strings;        // the column itself, or the dictionary
  const int32_t* keys = nullptr;  // advanced to the first row
  NullMask key_nulls;
  size_t length = 0;

  bool is_dictionary() const { return keys != nullptr; }
  // The row's text; for a dictionary the key must lie inside the dictionary.
  std::string_view text(size_t row) const {
    return keys != nullptr ? strings.at(keys[row]) : strings.at(static_cast<int64_t>(row));
  }
};

// Column index of `name` in the batch; "missing '{name}' column" when absent.
UtilsResult<int64_t> find_column(const arrow::ImportedTable& batch, std::string_view name);

// "dt column must be Int64" unless the column is Int64.
UtilsResult<Int64Column> int64_dt_column(const arrow::ImportedTable& batch, int64_t col);

// "{name} column must be Float64" unless the column is Float64.
UtilsResult<Float64Column> float64_column(const arrow::ImportedTable& batch, int64_t col);

// Utf8 or Dictionary<Int32,Utf8>; otherwise "symbol column must be Utf8 or
// Dictionary<Int32,Utf8>, got {type}". Unreadable buffers: "symbol column must be Utf8",
// "symbol dict downcast failed" (keys) or "dict values must be Utf8" (dictionary).
UtilsResult<SymbolColumn> symbol_column(const arrow::ImportedTable& batch, int64_t col);

// A column type as users read it in messages ("Int64", "LargeUtf8", "Dictionary<Int16,Utf8>").
std::string arrow_type_text(const ArrowSchema& schema);

}  // namespace vorn::utils
