// Moving a column between row order and the group-ordered layout of SymbolGroups, where each
// group's series (its values at its rows, in ascending row order) is contiguous at start(g).
// Both directions are one pass in row order, in parallel over blocks of rows: the row-order side
// is sequential and each group's side advances through its own stream, where gathering group by
// group would stride through the whole batch once per group when instruments interleave.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdint>
#include <span>

#include "utils/symbol_index.h"

namespace vorn::utils {

namespace internal {
constexpr size_t kRowBlock = size_t{1} << 14;
}  // namespace internal

// by_group[position_of_row[row]] = column[row] for every row (both of groups.row_count() values),
// converted to the layout's element type.
template <class T, class U>
void gather_groups(std::span<const T> column, const SymbolGroups& groups, std::span<U> by_group) {
  const std::span<const uint32_t> position = groups.position_of_row();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, position.size(), internal::kRowBlock),
                    [&](const auto& block) {
                      for (size_t row = block.begin(); row != block.end(); ++row) {
                        by_group[position[row]] = static_cast<U>(column[row]);
                      }
                    });
}

// column[row] = by_group[position_of_row[row]] for every row, converted to the column's type.
template <class T, class U>
void scatter_groups(std::span<const T> by_group, const SymbolGroups& groups, std::span<U> column) {
  const std::span<const uint32_t> position = groups.position_of_row();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, position.size(), internal::kRowBlock),
                    [&](const auto& block) {
                      for (size_t row = block.begin(); row != block.end(); ++row) {
                        column[row] = static_cast<U>(by_group[position[row]]);
                      }
                    });
}

}  // namespace vorn::utils
