// Moving one instrument's values between row order and a contiguous series: gather reads a
// column at a group's rows, scatter writes a series back to those rows. Position k of a series is
// row k of the group (rows ascending), so the series is in the instrument's row order.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace vorn::utils
