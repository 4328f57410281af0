// Correlation and covariance of two series over a window of pairs.
#pragma once

#include <cstddef>
#include <span>

namespace vorn::kernels {

// A pair is valid when both x[row] and y[row] are valid. x, y and out have the same length.

// Sample covariance (Sxy - Sx Sy / n) / (n - 1) of the valid pairs; NaN below two of them.
void rolling_cov(std::span<const double> x, std::span<const double> y, size_t window,
                 std::span<double> out);

// Pearson correlation of the valid pairs; NaN below two of them, when a variance term is not
// positive, or when either series is near constant (its sample Std <= 2e-5).
void rolling_corr(std::span<const double> x, std::span<const double> y, size_t window,
                  std::span<double> out);

}  // namespace vorn::kernels
