// Order statistics over a window kept sorted: rank of the current value and quantiles.
#pragma once

#include <cstddef>
#include <span>

namespace vorn::kernels {

// Rank of x[row] among the window's valid values, ties at their average 1-based position, divided
// by their count: in (0, 1]. NaN when x[row] is NaN.
void rolling_rank(std::span<const double> x, size_t window, std::span<double> out);

// Quantile q in [0, 1] of the window's valid values, linear between the closest ranks (position
// (m - 1) * q); computed on every row, NaN only when the window holds no valid value.
void rolling_quantile(std::span<const double> x, size_t window, double q, std::span<double> out);

}  // namespace vorn::kernels
