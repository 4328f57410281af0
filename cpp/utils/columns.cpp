/*
 * Turns the columns of one imported Arrow batch into typed, borrowed views, checking each column's
 * C data interface format string before reading its buffers. Each public lookup checks the format,
 * takes the chunk of batch 0, and pairs its values buffer (buffers[1], advanced by the chunk
 * offset) with a validity mask; a chunk without an array yields an empty view. Symbol columns
 * accept plain Utf8 or Int32 keys into a Utf8 dictionary, and arrow_type_text renders a schema's
 * type for the error messages.
 */
#include "utils/columns.h"

#include <optional>
#include <string>

namespace vorn::utils {

namespace {

NullMask null_mask(const arrow::ColumnChunk& chunk) {
  const ArrowArray& array = *chunk.array;
  // No bitmap is returned when the array reports no nulls or has no validity buffer, so is_null
  // then answers false for every row without touching memory.
  if (array.null_count == 0 || array.n_buffers < 1 || array.buffers[0] == nullptr) return {};
  return {static_cast<const uint8_t*>(array.buffers[0]), chunk.offset};
}

// The batch's only chunk of a column (the intake hands over exactly one batch).
arrow::ColumnChunk chunk_of(const arrow::ImportedTable& batch, int64_t col) {
  // With no batches the default chunk has a null array, which every caller checks before reading.
  if (batch.num_batches() == 0) return {};
  return batch.column(0, col);
}

template <class T>
std::span<const T> values_of(const arrow::ColumnChunk& chunk) {
  // An empty chunk returns before buffers[1] is read, since that buffer may be absent; the offset
  // counts elements of T, not bytes.
  if (chunk.length == 0) return {};
  return {static_cast<const T*>(chunk.array->buffers[1]) + chunk.offset,
          static_cast<size_t>(chunk.length)};
}

// A Utf8 array's strings from `offset` on, or nullopt when its buffers are not those of Utf8.
std::optional<StringArrayView> utf8_view(const ArrowArray& array, int64_t offset, int64_t length) {
  // Utf8 carries exactly three buffers (validity, offsets, data); a zero length returns before the
  // offsets buffer is required.
  if (array.n_buffers != 3) return std::nullopt;
  StringArrayView view;
  view.length = length;
  if (length == 0) return view;
  if (array.buffers[1] == nullptr) return std::nullopt;
  view.offsets = static_cast<const int32_t*>(array.buffers[1]) + offset;
  // An array whose strings are all empty may carry no data buffer.
  static const char kEmpty = 0;
  view.data = array.buffers[2] != nullptr ? static_cast<const char*>(array.buffers[2]) : &kEmpty;
  if (array.null_count != 0 && array.buffers[0] != nullptr) {
    // The bitmap shares the strings' offset, so bit `offset` describes the view's row 0.
    view.nulls = {static_cast<const uint8_t*>(array.buffers[0]), offset};
  }
  return view;
}

// Maps Arrow's one-letter time unit; an unknown letter yields "?" so message building never fails.
const char* time_unit(char code) {
  switch (code) {
    case 's':
      return "Second";
    case 'm':
      return "Millisecond";
    case 'u':
      return "Microsecond";
    case 'n':
      return "Nanosecond";
    default:
      return "?";
  }
}

}  // namespace

bool NullMask::any_null(size_t rows) const {
  // Without a bitmap no row can be null; otherwise the scan stops at the first null.
  if (bits == nullptr) return false;
  for (size_t row = 0; row < rows; ++row) {
    if (is_null(row)) return true;
  }
  return false;
}

UtilsResult<int64_t> find_column(const arrow::ImportedTable& batch, std::string_view name) {
  if (auto col = batch.find_column(name)) return *col;
  return UtilsError{"missing '" + std::string(name) + "' column"};
}

UtilsResult<Int64Column> int64_dt_column(const arrow::ImportedTable& batch, int64_t col) {
  // "l" is the Arrow format code for Int64, as "g" below is for Float64.
  if (batch.column_format(col) != "l") return UtilsError{"dt column must be Int64"};
  const arrow::ColumnChunk chunk = chunk_of(batch, col);
  if (chunk.array == nullptr) return Int64Column{};
  return Int64Column{values_of<int64_t>(chunk), null_mask(chunk)};
}

UtilsResult<Float64Column> float64_column(const arrow::ImportedTable& batch, int64_t col) {
  if (batch.column_format(col) != "g") {
    return UtilsError{std::string(batch.column_name(col)) + " column must be Float64"};
  }
  const arrow::ColumnChunk chunk = chunk_of(batch, col);
  if (chunk.array == nullptr) return Float64Column{};
  return Float64Column{values_of<double>(chunk), null_mask(chunk)};
}

UtilsResult<SymbolColumn> symbol_column(const arrow::ImportedTable& batch, int64_t col) {
  const ArrowSchema& schema = batch.column_schema(col);
  const std::string_view format = batch.column_format(col);
  // Dictionary-encoded strings show format "i" (the Int32 key type) with the Utf8 "u" on the
  // dictionary schema.
  const bool is_utf8 = format == "u" && schema.dictionary == nullptr;
  const bool is_dict = format == "i" && schema.dictionary != nullptr &&
                       schema.dictionary->format != nullptr &&
                       std::string_view(schema.dictionary->format) == "u";
  if (!is_utf8 && !is_dict) {
    return UtilsError{"symbol column must be Utf8 or Dictionary<Int32,Utf8>, got " +
                      arrow_type_text(schema)};
  }
  SymbolColumn symbols;
  const arrow::ColumnChunk chunk = chunk_of(batch, col);
  if (chunk.array == nullptr) return symbols;
  symbols.length = static_cast<size_t>(chunk.length);
  if (is_utf8) {
    auto view = utf8_view(*chunk.array, chunk.offset, chunk.length);
    if (!view) return UtilsError{"symbol column must be Utf8"};
    symbols.strings = *view;
    return symbols;
  }
  const ArrowArray& keys = *chunk.array;
  // Keys need a validity and a values buffer plus a dictionary array; the values buffer may be
  // null only for an empty chunk.
  if (keys.n_buffers != 2 || keys.dictionary == nullptr ||
      (chunk.length > 0 && keys.buffers[1] == nullptr)) {
    return UtilsError{"symbol dict downcast failed"};
  }
  const ArrowArray& dictionary = *keys.dictionary;
  // The dictionary is read with its own offset and length, independent of the keys' slice.
  auto view = utf8_view(dictionary, dictionary.offset, dictionary.length);
  if (!view) return UtilsError{"dict values must be Utf8"};
  symbols.strings = *view;
  symbols.keys = values_of<int32_t>(chunk).data();
  symbols.key_nulls = null_mask(chunk);
  return symbols;
}

std::string arrow_type_text(const ArrowSchema& schema) {
  const std::string_view format = schema.format != nullptr ? schema.format : "";
  if (schema.dictionary != nullptr) {
    // The key type is rendered by recursing on a copy holding only the format, so "i" with a "u"
    // dictionary gives "Dictionary<Int32,Utf8>".
    return "Dictionary<" +
           arrow_type_text(ArrowSchema{schema.format, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                       nullptr, nullptr}) +
           "," + arrow_type_text(*schema.dictionary) + ">";
  }
  static constexpr struct {
    std::string_view format, text;
  } kPlain[] = {
      {"n", "Null"},      {"b", "Boolean"},     {"c", "Int8"},        {"C", "UInt8"},
      {"s", "Int16"},     {"S", "UInt16"},      {"i", "Int32"},       {"I", "UInt32"},
      {"l", "Int64"},     {"L", "UInt64"},      {"e", "Float16"},     {"f", "Float32"},
      {"g", "Float64"},   {"z", "Binary"},      {"Z", "LargeBinary"}, {"u", "Utf8"},
      {"U", "LargeUtf8"}, {"vz", "BinaryView"}, {"vu", "Utf8View"},   {"tdD", "Date32"},
      {"tdm", "Date64"},  {"+s", "Struct"},     {"+l", "List"},       {"+L", "LargeList"},
      {"+m", "Map"},
  };
  for (const auto& entry : kPlain) {
    if (entry.format == format) return std::string(entry.text);
  }
  // Timestamps: "ts{unit}:{zone}".
  if (format.size() >= 4 && format.substr(0, 2) == "ts" && format[3] == ':') {
    const std::string_view zone = format.substr(4);
    return std::string("Timestamp(") + time_unit(format[2]) + ", " +
           (zone.empty() ? std::string("None") : "\"" + std::string(zone) + "\"") + ")";
  }
  // "ttm" gives Time(Millisecond), "tDs" gives Duration(Second).
  if (format.size() == 3 && (format.substr(0, 2) == "tt" || format.substr(0, 2) == "tD")) {
    return std::string(format[1] == 't' ? "Time(" : "Duration(") + time_unit(format[2]) + ")";
  }
  // "d:10,2" gives Decimal(10,2).
  if (format.substr(0, 2) == "d:") return "Decimal(" + std::string(format.substr(2)) + ")";
  // Any other format is quoted raw.
  return "format '" + std::string(format) + "'";
}

}  // namespace vorn::utils
