// Moving instruments' values between row order and contiguous series: gather reads a column at a
// group's rows, scatter writes a series back to those rows. Position k of a series is row k of the
// group (rows ascending), so the series is in the instrument's row order.
//
// The tile forms handle several groups at once, walking their rows in lockstep: in a date-major
// batch neighbouring groups have neighbouring rows, so a cache line of the column is touched once
// per tile rather than once per group. Results are the same as group by group.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace vorn::utils {

// out[k] = column[rows[k]]; `out` holds rows.size() values.
template <class T>
void gather(std::span<const T> column, std::span<const uint32_t> rows, T* out) {
  for (size_t k = 0; k < rows.size(); ++k) out[k] = column[rows[k]];
}

// column[rows[k]] = series[k].
template <class T>
void scatter(std::span<const T> series, std::span<const uint32_t> rows, std::span<T> column) {
  for (size_t k = 0; k < rows.size(); ++k) column[rows[k]] = series[k];
}

// out[g][k] = column[rows[g][k]] for each group g of the tile; out[g] is resized to fit.
template <class T>
void gather_tile(std::span<const T> column, std::span<const std::span<const uint32_t>> rows,
                 std::span<std::vector<T>> out) {
  size_t longest = 0;
  for (size_t g = 0; g < rows.size(); ++g) {
    out[g].resize(rows[g].size());
    longest = std::max(longest, rows[g].size());
  }
  for (size_t k = 0; k < longest; ++k) {
    for (size_t g = 0; g < rows.size(); ++g) {
      if (k < rows[g].size()) out[g][k] = column[rows[g][k]];
    }
  }
}

// column[rows[g][k]] = series[g][k] for each group g of the tile.
template <class T>
void scatter_tile(std::span<const std::vector<T>> series,
                  std::span<const std::span<const uint32_t>> rows, std::span<T> column) {
  size_t longest = 0;
  for (const auto& group_rows : rows) longest = std::max(longest, group_rows.size());
  for (size_t k = 0; k < longest; ++k) {
    for (size_t g = 0; g < rows.size(); ++g) {
      if (k < rows[g].size()) column[rows[g][k]] = series[g][k];
    }
  }
}

}  // namespace vorn::utils
