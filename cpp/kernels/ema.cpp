// EMA. span > 0: one pass with a decayed weight W and weighted sum S (both times beta each row,
// plus 1 and x for a valid x), result S / W; NaN is skipped, minimum count 1; O(1) per row.
// span == 0: the decay changes every row, so each row is summed afresh with Horner's scheme over
// the rows so far (beta^(row-m) x[m] for valid m) and divided by the weights of the valid rows,
// sum(beta^(row-m)) -- the closed form (1 - beta^(row+1)) / (1 - beta) when every row so far is
// valid. Dividing by the weights of NaN rows too would pull the average towards 0. NaN until the
// first valid value; O(row) per row.
#include "kernels/ema.h"

#include <cmath>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

void ema_span(std::span<const double> x, double span, std::span<double> out) {
  const double alpha = span < 1.0 ? span : 2.0 / (span + 1.0);
  const double beta = 1.0 - alpha;
  double weight = 0.0, sum = 0.0;
  for (size_t row = 0; row < x.size(); ++row) {
    weight *= beta;
    sum *= beta;
    if (is_valid(x[row])) {
      weight += 1.0;
      sum += x[row];
    }
    out[row] = weight == 0.0 ? kNaN : sum / weight;
  }
}

void ema_expanding(std::span<const double> x, std::span<double> out) {
  size_t first_valid = x.size();
  for (size_t row = 0; row < x.size(); ++row) {
    if (first_valid == x.size() && is_valid(x[row])) first_valid = row;
    if (first_valid == x.size()) {
      out[row] = kNaN;
      continue;
    }
    const double i = static_cast<double>(row);
    const double alpha = 2.0 / (i + 2.0);
    const double beta = 1.0 - alpha;
    double acc = 0.0, weights = 0.0;
    size_t valid = 0;
    for (size_t m = first_valid; m <= row; ++m) {
      acc *= beta;
      weights *= beta;
      if (is_valid(x[m])) {
        acc += x[m];
        weights += 1.0;
        ++valid;
      }
    }
    if (valid == row + 1) weights = (1.0 - std::pow(beta, i + 1.0)) / (1.0 - beta);
    out[row] = acc / weights;
  }
}

}  // namespace

void ema(std::span<const double> x, double span, std::span<double> out) {
  if (span == 0.0) return ema_expanding(x, out);
  ema_span(x, span, out);
}

}  // namespace vorn::kernels
