// Window extremes and their positions.
#pragma once

#include <cstddef>
#include <span>

namespace vorn::kernels {

// Largest / smallest valid value of the window; NaN when it holds none. Expanding: the running
// extreme, repeated on NaN rows.
void rolling_max(std::span<const double> x, size_t window, std::span<double> out);
void rolling_min(std::span<const double> x, size_t window, std::span<double> out);

// 1-based position, counted from the window's oldest row, of the extreme (the earliest among
// equal ones) or, when the window holds a NaN row, of its first NaN row; NaN when the window
// holds no valid value.
void rolling_idxmax(std::span<const double> x, size_t window, std::span<double> out);
void rolling_idxmin(std::span<const double> x, size_t window, std::span<double> out);

}  // namespace vorn::kernels
