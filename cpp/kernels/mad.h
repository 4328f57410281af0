// Mean absolute deviation from the mean over a window.
#pragma once

#include <cstddef>
#include <span>

namespace vorn::kernels {

// Sum of |v - mean| over the valid values v divided by their count; NaN when there is none.
void rolling_mad(std::span<const double> x, size_t window, std::span<double> out);

}  // namespace vorn::kernels
