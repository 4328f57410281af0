#include "arrow/split.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/ci_key.h"
#include "core/column.h"
#include "core/same_text.h"
#include "core/timestamp.h"

namespace vorn::arrow {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Largest magnitude up to which every integer has an exact double.
constexpr int64_t kMaxExactInt = int64_t{1} << 53;

struct SymbolIds {
  std::vector<std::string_view> symbols;  // by id; views into the table's buffers
  BigVector<uint32_t> row_ids;            // id of every row, table order
};

// Ids by first appearance. Null slots are read by their stored bytes (normally empty).
// Tables repeat a pattern: runs of one symbol (ordered by symbol), or the same sequence of
// symbols on every date (ordered by date). So a row is first taken to be the previous row's
// symbol, then the symbol that followed that one last time; only a wrong guess pays for the hash
// lookup.
template <class Offset>
SymbolIds assign_ids(const ImportedTable& table, int64_t col) {
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  SymbolIds out;
  out.row_ids.reserve(static_cast<size_t>(table.num_rows()));
  std::unordered_map<std::string_view, uint32_t> id_of;
  std::vector<uint32_t> successor;  // by id: the id of the row that last followed it
  uint32_t prev_id = kNone;
  for (size_t batch = 0; batch < table.num_batches(); ++batch) {
    ColumnChunk chunk = table.column(batch, col);
    if (chunk.length == 0) continue;
    auto offsets = static_cast<const Offset*>(chunk.array->buffers[1]);
    auto data = static_cast<const char*>(chunk.array->buffers[2]);
    for (int64_t row = 0; row < chunk.length; ++row) {
      const int64_t slot = chunk.offset + row;
      std::string_view symbol(data + offsets[slot],
                              static_cast<size_t>(offsets[slot + 1] - offsets[slot]));
      uint32_t id = kNone;
      if (prev_id != kNone) {
        if (same_text(symbol, out.symbols[prev_id])) {
          id = prev_id;
        } else if (const uint32_t next = successor[prev_id];
                   next != kNone && same_text(symbol, out.symbols[next])) {
          id = next;
        }
      }
      if (id == kNone) {
        auto [it, inserted] = id_of.try_emplace(symbol, static_cast<uint32_t>(out.symbols.size()));
        if (inserted) {
          out.symbols.push_back(symbol);
          successor.push_back(kNone);
        }
        id = it->second;
      }
      if (prev_id != kNone) successor[prev_id] = id;
      prev_id = id;
      out.row_ids.push_back(id);
    }
  }
  return out;
}

// Units per second of a timestamp format ("tss:", "tsm:", "tsu:", "tsn:", any time zone after
// the colon); nullopt for any other type.
std::optional<int64_t> timestamp_units(std::string_view format) {
  if (format.size() < 4 || format.substr(0, 2) != "ts" || format[3] != ':') return std::nullopt;
  switch (format[2]) {
    case 's': return 1;
    case 'm': return 1'000;
    case 'u': return 1'000'000;
    case 'n': return 1'000'000'000;
    default: return std::nullopt;
  }
}

// The dt column's epoch counts in table order: the Arrow buffer itself when the table has one
// batch, a concatenated copy otherwise. (Null slots are read by their stored value.)
struct EpochColumn {
  const int64_t* values = nullptr;
  BigVector<int64_t> storage;
};

EpochColumn epoch_column(const ImportedTable& table, int64_t col) {
  EpochColumn out;
  if (table.num_batches() == 1) {
    ColumnChunk chunk = table.column(0, col);
    if (chunk.length != 0) {
      out.values = static_cast<const int64_t*>(chunk.array->buffers[1]) + chunk.offset;
    }
    return out;
  }
  out.storage.reserve(static_cast<size_t>(table.num_rows()));
  for (size_t batch = 0; batch < table.num_batches(); ++batch) {
    ColumnChunk chunk = table.column(batch, col);
    if (chunk.length == 0) continue;
    auto values = static_cast<const int64_t*>(chunk.array->buffers[1]) + chunk.offset;
    out.storage.insert(out.storage.end(), values, values + chunk.length);
  }
  out.values = out.storage.data();
  return out;
}

// Reads a numeric column of element type T as doubles, null slots as NaN. Returns false when a
// valid 64-bit integer has no exact double (the column then has no faithful Float64 form).
template <class T>
bool read_numeric(const ImportedTable& table, int64_t col, BigVector<double>& out) {
  out.resize(static_cast<size_t>(table.num_rows()));
  size_t pos = 0;
  for (size_t batch = 0; batch < table.num_batches(); ++batch) {
    ColumnChunk chunk = table.column(batch, col);
    if (chunk.length == 0) continue;
    const ArrowArray& array = *chunk.array;
    auto values = static_cast<const T*>(array.buffers[1]);
    const bool has_nulls = array.null_count != 0 && array.buffers[0] != nullptr;
    for (int64_t row = 0; row < chunk.length; ++row, ++pos) {
      const int64_t slot = chunk.offset + row;
      if (has_nulls && !is_valid_slot(array, slot)) {
        out[pos] = kNaN;
        continue;
      }
      const T v = values[slot];
      if constexpr (std::is_same_v<T, int64_t>) {
        if (v > kMaxExactInt || v < -kMaxExactInt) return false;
      } else if constexpr (std::is_same_v<T, uint64_t>) {
        if (v > static_cast<uint64_t>(kMaxExactInt)) return false;
      }
      out[pos] = static_cast<double>(v);
    }
  }
  return true;
}

// A numeric column as doubles in table order: the Arrow buffer itself when it already is one
// contiguous Float64 run without nulls, a converted copy otherwise.
struct DoubleColumn {
  const double* values = nullptr;
  BigVector<double> storage;
};

// Nullopt when the column's type is not one of the numeric ones.
std::optional<DoubleColumn> numeric_column(const ImportedTable& table, int64_t col) {
  std::string_view format = table.column_format(col);
  if (format.size() != 1 || table.column_schema(col).dictionary != nullptr) return std::nullopt;
  if (format[0] == 'g' && table.num_batches() == 1) {
    ColumnChunk chunk = table.column(0, col);
    if (chunk.length == 0 || chunk.array->null_count == 0 || chunk.array->buffers[0] == nullptr) {
      auto data = static_cast<const double*>(chunk.array->buffers[1]);
      return DoubleColumn{data == nullptr ? nullptr : data + chunk.offset, {}};
    }
  }
  DoubleColumn out;
  BigVector<double>& values = out.storage;
  bool exact = true;
  switch (format[0]) {
    case 'c': exact = read_numeric<int8_t>(table, col, values); break;
    case 's': exact = read_numeric<int16_t>(table, col, values); break;
    case 'i': exact = read_numeric<int32_t>(table, col, values); break;
    case 'l': exact = read_numeric<int64_t>(table, col, values); break;
    case 'C': exact = read_numeric<uint8_t>(table, col, values); break;
    case 'S': exact = read_numeric<uint16_t>(table, col, values); break;
    case 'I': exact = read_numeric<uint32_t>(table, col, values); break;
    case 'L': exact = read_numeric<uint64_t>(table, col, values); break;
    case 'f': exact = read_numeric<float>(table, col, values); break;
    case 'g': exact = read_numeric<double>(table, col, values); break;
    default: return std::nullopt;
  }
  // A cast that cannot be exact fails as a whole, so the column is missing data, not rounded.
  if (!exact) values.assign(static_cast<size_t>(table.num_rows()), kNaN);
  out.values = values.data();
  return out;
}

// Where each id's rows go in the group order (each id's rows together, in row order, ids in
// order): ids [start[id], start[id + 1]). `in_order` when that is the row order itself, as in a
// table ordered by symbol (ids are numbered by first appearance, so they never decrease there).
struct Grouping {
  std::vector<size_t> start;  // size ids + 1
  bool in_order = true;
};

Grouping group_by_id(const BigVector<uint32_t>& row_ids, size_t ids) {
  Grouping g;
  g.start.assign(ids + 1, 0);
  for (uint32_t id : row_ids) ++g.start[id + 1];
  for (size_t id = 0; id < ids; ++id) g.start[id + 1] += g.start[id];
  g.in_order = std::is_sorted(row_ids.begin(), row_ids.end());
  return g;
}

// A column in the group order: the column itself when the table already is, otherwise a copy
// made in one pass over the rows (sequential reads; each id's writes advance through its own
// range). Reading each instrument's rows where they lie instead strides through the whole table
// once per instrument when instruments interleave (a table ordered by date).
template <class T>
struct GroupOrdered {
  const T* values = nullptr;
  BigVector<T> storage;
};

template <class T>
GroupOrdered<T> group_ordered(const T* column, const BigVector<uint32_t>& row_ids,
                              const Grouping& g) {
  GroupOrdered<T> out;
  if (g.in_order) {
    out.values = column;
    return out;
  }
  out.storage.resize(row_ids.size());
  std::vector<size_t> next(g.start.begin(), g.start.end() - 1);
  for (size_t row = 0; row < row_ids.size(); ++row) {
    out.storage[next[row_ids[row]]++] = column[row];
  }
  out.values = out.storage.data();
  return out;
}

// One instrument's timestamps from its group-ordered epochs; the unit is made a constant of each
// loop, so that its per-row division compiles to a multiplication.
std::shared_ptr<const std::vector<Timestamp>> instrument_timestamps(
    std::span<const int64_t> epochs, int64_t units) {
  auto out = std::make_shared<std::vector<Timestamp>>(epochs.size());
  auto convert = [&]<int64_t kUnits>() {
    for (size_t i = 0; i < epochs.size(); ++i) (*out)[i] = timestamp_from_epoch(epochs[i], kUnits);
  };
  switch (units) {
    case 1: convert.template operator()<1>(); break;
    case 1'000: convert.template operator()<1'000>(); break;
    case 1'000'000: convert.template operator()<1'000'000>(); break;
    default: convert.template operator()<1'000'000'000>(); break;
  }
  return out;
}

}  // namespace

Status<> check_key_columns(const ImportedTable& table) {
  auto dt_col = table.find_column("dt");
  if (!dt_col) return FactorError::eval("column 'dt' not found");
  auto symbol_col = table.find_column("symbol");
  if (!symbol_col) return FactorError::eval("column 'symbol' not found");
  std::string_view symbol_format = table.column_format(*symbol_col);
  if (symbol_format != "u" && symbol_format != "U") {
    return FactorError::eval("symbol column must be string type (Utf8 or LargeUtf8)");
  }
  if (!timestamp_units(table.column_format(*dt_col))) {
    return FactorError::eval("date column must be timestamp type");
  }
  return Ok{};
}

Result<std::vector<std::pair<std::string, FactorData>>> split_instruments(
    const ImportedTable& table, const FieldSet* fields) {
  if (auto checked = check_key_columns(table); !checked) return std::move(checked).error();
  if (table.num_rows() > std::numeric_limits<uint32_t>::max()) {
    return FactorError::eval("table has more than 4294967295 rows");
  }
  const int64_t dt_col = *table.find_column("dt");
  const int64_t symbol_col = *table.find_column("symbol");
  SymbolIds ids = table.column_format(symbol_col) == "u" ? assign_ids<int32_t>(table, symbol_col)
                                                          : assign_ids<int64_t>(table, symbol_col);
  const int64_t units = *timestamp_units(table.column_format(dt_col));

  // Instruments are keyed ignoring case downstream, so such symbols would collide silently.
  CiMap<std::string_view> spelling;
  for (std::string_view symbol : ids.symbols) {
    auto [it, inserted] = spelling.try_emplace(CiKey(std::string(symbol)), symbol);
    if (!inserted) {
      return FactorError::eval("symbols '" + std::string(it->second) + "' and '" +
                               std::string(symbol) + "' differ only in letter case");
    }
  }

  const size_t n_ids = ids.symbols.size();
  const Grouping grouping = group_by_id(ids.row_ids, n_ids);

  struct FieldSource {
    std::string name;
    DoubleColumn values;
  };
  std::vector<FieldSource> sources;
  for (int64_t col = 0; col < table.num_columns(); ++col) {
    std::string_view name = table.column_name(col);
    if (name == "dt" || name == "symbol") continue;
    std::string field_name = normalize_field_name(name);
    if (fields && !fields->contains(fold_case(field_name))) continue;
    auto values = numeric_column(table, col);
    if (!values) continue;
    sources.push_back({std::move(field_name), std::move(*values)});
  }
  const EpochColumn epochs = epoch_column(table, dt_col);

  // The columns in the group order, one column per task.
  std::vector<GroupOrdered<double>> grouped(sources.size());
  GroupOrdered<int64_t> grouped_epochs;
  tbb::parallel_for(size_t{0}, sources.size() + 1, [&](size_t i) {
    if (i == sources.size()) {
      grouped_epochs = group_ordered(epochs.values, ids.row_ids, grouping);
    } else {
      grouped[i] = group_ordered(sources[i].values.values, ids.row_ids, grouping);
    }
  });
  ids.row_ids = {};

  // Instruments are independent: each copies its range of every group-ordered column.
  std::vector<std::optional<FactorData>> built(n_ids);
  std::vector<std::optional<FactorError>> errors(n_ids);
  tbb::parallel_for(size_t{0}, n_ids, [&](size_t id) {
    const size_t first = grouping.start[id];
    const size_t last = grouping.start[id + 1];
    std::vector<std::pair<std::string, DoubleBuffer>> fields;
    fields.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      const double* values = grouped[i].values;
      auto rows = std::make_shared<const std::vector<double>>(values + first, values + last);
      fields.emplace_back(sources[i].name, std::move(rows));
    }
    auto data = FactorData::make(
        instrument_timestamps({grouped_epochs.values + first, last - first}, units),
        std::move(fields));
    if (data) {
      built[id] = std::move(data).value();
    } else {
      errors[id] = std::move(data).error();
    }
  });
  std::vector<std::pair<std::string, FactorData>> out;
  out.reserve(n_ids);
  for (size_t id = 0; id < n_ids; ++id) {
    if (errors[id]) return std::move(*errors[id]);
    out.emplace_back(std::string(ids.symbols[id]), std::move(*built[id]));
  }
  return out;
}

}  // namespace vorn::arrow
