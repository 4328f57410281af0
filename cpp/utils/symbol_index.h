// Grouping the rows of a batch by instrument, and the (dt, symbol) ordering check.
//
// SymbolGroups describes the groups by the group-ordered layout: the rows of group g, ascending,
// take places starts[g] .. starts[g+1] of it, and each row knows its place. (That is the list of
// each group's rows, stored inverted: kernels move whole columns into and out of the layout,
// which needs the place of each row, never the row of each place.)
// Utf8 symbols form one group per distinct byte string, in order of first appearance; dictionary
// symbols one group per key that occurs, in key order (two keys with equal strings stay two
// groups). Building takes one pass to number the rows' groups and one to place the rows; for Utf8
// both run in parallel over slices of the rows.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/column.h"
#include "utils/columns.h"
#include "utils/utils_error.h"

namespace vorn::utils {

class SymbolGroups {
 public:
  SymbolGroups() = default;
  SymbolGroups(BigVector<uint32_t> position_of_row, std::vector<size_t> starts, bool contiguous)
      : position_of_row_(std::move(position_of_row)),
        starts_(std::move(starts)),
        contiguous_(contiguous) {}

  size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  size_t row_count() const { return position_of_row_.size(); }
  // Where group `group` begins in the group-ordered layout, and its number of rows.
  size_t start(size_t group) const { return starts_[group]; }
  size_t group_size(size_t group) const { return starts_[group + 1] - starts_[group]; }
  // Each row's place in the group-ordered layout.
  std::span<const uint32_t> position_of_row() const { return position_of_row_; }
  // Whether the group-ordered layout is the row order itself (each group one range of rows,
  // groups in row order), as in an instrument-major batch.
  bool contiguous() const { return contiguous_; }

 private:
  BigVector<uint32_t> position_of_row_;
  std::vector<size_t> starts_;
  bool contiguous_ = true;
};

// Groups the rows of `symbols`. Errors: "schema error: symbol must not contain nulls" (a null
// entry, or a key pointing at a null dictionary string), "schema error: symbol key {k} outside
// the dictionary of {d} strings", "schema error: batch has more than 4294967295 rows".
UtilsResult<SymbolGroups> build_symbol_index(const SymbolColumn& symbols);

// Rows must be ordered by dt, then by symbol text (byte order, a proper prefix first; rows with
// the same dictionary key are not compared). Errors: "df must be sorted by dt, symbol", and
// "schema error: symbols and dt length mismatch" first; a key outside the dictionary is refused
// as by build_symbol_index.
UtilsStatus check_sorted_by_dt_symbol(std::span<const int64_t> dt, const SymbolColumn& symbols);

}  // namespace vorn::utils
