// Least-squares line of the window's valid values against time (their row position).
#pragma once

#include <cstddef>
#include <span>

#include "kernels/window.h"

namespace vorn::kernels {

// Slope of the fitted line; NaN below two valid values.
void rolling_slope(std::span<const double> x, size_t window, std::span<double> out);

// Squared correlation of x with time; NaN below two valid values, when either variance term is
// not positive, when the result is not finite, and (window > 0) where the window's Std of x is
// at most 2e-5 in absolute value.
void rolling_rsquare(std::span<const double> x, size_t window, std::span<double> out);

// x[row] minus the fitted line at the current row; NaN when x[row] is NaN or the fit is undefined.
void rolling_resi(std::span<const double> x, size_t window, std::span<double> out);

// The same for two series at once (see SeriesPair).
void rolling_slope(SeriesPair x, size_t window, OutputPair out);
void rolling_rsquare(SeriesPair x, size_t window, OutputPair out);
void rolling_resi(SeriesPair x, size_t window, OutputPair out);

}  // namespace vorn::kernels
