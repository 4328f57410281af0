// Bias-adjusted sample skewness and excess kurtosis over a window.
#pragma once

#include <cstddef>
#include <span>

#include "kernels/window.h"

namespace vorn::kernels {

// Sample skewness m3 * sqrt(n(n-1)) / ((n-2) * m2^1.5): NaN below three valid values or when
// m2 <= 1e-14; exactly 0 when the valid values are all equal.
void rolling_skew(std::span<const double> x, size_t window, std::span<double> out);

// Excess kurtosis ((n^2-1) m4/m2^2 - 3(n-1)^2) / ((n-2)(n-3)): NaN below four valid values or when
// m2 <= 1e-14; exactly -3 when the valid values are all equal.
void rolling_kurt(std::span<const double> x, size_t window, std::span<double> out);

// The same for two series at once (see SeriesPair).
void rolling_skew(SeriesPair x, size_t window, OutputPair out);
void rolling_kurt(SeriesPair x, size_t window, OutputPair out);

}  // namespace vorn::kernels
