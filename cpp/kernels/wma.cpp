// WMA: recomputed from each row's window (positions shift as it slides), summed in row order; NaN
// is skipped with its weight; minimum count 1; infinities give IEEE results. O(w) per row. The
// expanding form keeps running sums: positions never shift there, and adding in row order gives
// the very sums a recomputation would, in O(1) per row.
#include "kernels/wma.h"

#include "kernels/window.h"

namespace vorn::kernels {

void rolling_wma(std::span<const double> x, size_t window, std::span<double> out) {
  if (window == 0) {
    double num = 0.0, den = 0.0;
    for (size_t row = 0; row < x.size(); ++row) {
      if (is_valid(x[row])) {
        const double p = static_cast<double>(row + 1);
        num += p * x[row];
        den += p;
      }
      out[row] = den == 0.0 ? kNaN : num / den;
    }
    return;
  }
  for (size_t row = 0; row < x.size(); ++row) {
    const size_t first = window_start(row, window);
    double num = 0.0, den = 0.0;
    for (size_t r = first; r <= row; ++r) {
      if (is_valid(x[r])) {
        const double p = static_cast<double>(r - first + 1);
        num += p * x[r];
        den += p;
      }
    }
    out[row] = den == 0.0 ? kNaN : num / den;
  }
}

}  // namespace vorn::kernels
