// Mad: recomputed from each row's window in two passes (mean, then absolute deviations), both
// summed in row order. NaN is skipped; minimum count 1; infinities give IEEE results. O(w) per
// row (O(row) for the expanding form, as the mean moves every row).
#include "kernels/mad.h"

#include <cmath>

#include "kernels/window.h"

namespace vorn::kernels {

void rolling_mad(std::span<const double> x, size_t window, std::span<double> out) {
  for (size_t row = 0; row < x.size(); ++row) {
    const size_t first = window_start(row, window);
    double sum = 0.0;
    size_t count = 0;
    for (size_t r = first; r <= row; ++r) {
      if (is_valid(x[r])) {
        sum += x[r];
        ++count;
      }
    }
    if (count == 0) {
      out[row] = kNaN;
      continue;
    }
    const double mean = sum / static_cast<double>(count);
    double dev = 0.0;
    for (size_t r = first; r <= row; ++r) {
      if (is_valid(x[r])) dev += std::fabs(x[r] - mean);
    }
    out[row] = dev / static_cast<double>(count);
  }
}

}  // namespace vorn::kernels
