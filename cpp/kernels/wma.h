// Linearly weighted moving average over a window.
#pragma once

#include <cstddef>
#include <span>

namespace vorn::kernels {

// With positions p = 1 (oldest row of the window) .. L (current row): sum of p * v over the valid
// values divided by the sum of their p, so missing rows drop out with their weight; NaN when the
// window holds no valid value.
void rolling_wma(std::span<const double> x, size_t window, std::span<double> out);

}  // namespace vorn::kernels
