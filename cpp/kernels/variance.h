// Sample variance and standard deviation (divisor n - 1) over a window.
#pragma once

#include <cstddef>
#include <span>

#include "kernels/window.h"

namespace vorn::kernels {

// Sample variance of the valid values: NaN below two of them; exactly 0 when they are all equal or
// when the variance is below what rounding of values of their size can resolve.
void rolling_var(std::span<const double> x, size_t window, std::span<double> out);

// Square root of rolling_var.
void rolling_std(std::span<const double> x, size_t window, std::span<double> out);

// The same for two series at once (see SeriesPair).
void rolling_var(SeriesPair x, size_t window, OutputPair out);
void rolling_std(SeriesPair x, size_t window, OutputPair out);

}  // namespace vorn::kernels
