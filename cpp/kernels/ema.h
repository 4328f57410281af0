// Exponential moving average.
#pragma once

#include <span>

namespace vorn::kernels {

// span > 0: weight alpha = span when span < 1, else 2 / (span + 1); the result is the
// decay-weighted mean of the valid values so far, NaN until the first one (a NaN row keeps the
// previous result). span == 0: expanding span, alpha = 2 / (row + 2) at each row, weighted sum
// of the valid values divided by the weights of all rows so far. Requires a finite span >= 0.
void ema(std::span<const double> x, double span, std::span<double> out);

}  // namespace vorn::kernels
