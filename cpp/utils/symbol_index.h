// Grouping the rows of a batch by instrument, and the (dt, symbol) ordering check.
//
// SymbolGroups keeps the groups in one flat array (CSR form): group g's rows, ascending, are
// rows[starts[g] .. starts[g+1]). Utf8 symbols form one group per distinct byte string, in order of
// first appearance; dictionary symbols one group per key that occurs, in key order (two keys with
// equal strings stay two groups). Building costs one pass over the rows plus a counting sort.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "utils/columns.h"
#include "utils/utils_error.h"

namespace vorn::utils {

class SymbolGroups {
 public:
  SymbolGroups() = default;
  SymbolGroups(std::vector<uint32_t> rows, std::vector<size_t> starts)
      : rows_(std::move(rows)), starts_(std::move(starts)) {}

  size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  size_t row_count() const { return rows_.size(); }
  // Row indices of group `group`, ascending.
  std::span<const uint32_t> rows(size_t group) const {
    return {rows_.data() + starts_[group], starts_[group + 1] - starts_[group]};
  }

 private:
  std::vector<uint32_t> rows_;
  std::vector<size_t> starts_;
};

// Groups the rows of `symbols`. Errors: "schema error: symbol must not contain nulls" (a null
// entry, or a key pointing at a null dictionary string), "schema error: symbol key {k} outside
// the dictionary of {d} strings", "schema error: batch has more than 4294967295 rows".
UtilsResult<SymbolGroups> build_symbol_index(const SymbolColumn& symbols);

// Rows must be ordered by dt, then by symbol text (byte order, a proper prefix first; rows with
// the same dictionary key are not compared). Errors: "df must be sorted by dt, symbol", and
// "schema error: symbols and dt length mismatch" first. Keys must lie inside the dictionary
// (build_symbol_index checks that).
UtilsStatus check_sorted_by_dt_symbol(std::span<const int64_t> dt, const SymbolColumn& symbols);

}  // namespace vorn::utils
