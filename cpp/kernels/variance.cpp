// Var / Std. Window 2: half the squared difference of the last two rows (NaN if either is NaN).
// Other windows: Welford's running count, mean and sum of squared deviations M2, with the inverse
// update for the leaving value (M2 clamped at 0). NaN is skipped; minimum count 2.
// Snapping to exact 0: a run counter spots windows whose valid values are all equal; otherwise a
// variance v within 2^-46 of the mean of squares s is either rounding noise (v <= 0.1 * s * 2^-46:
// 0) or ambiguous (up to s * 2^-46), in which case the state is recomputed exactly from the window
// and kept, and the test repeated. Infinities stay out of the running state and are counted: a
// window that holds one gives NaN (what IEEE arithmetic gives), and once it has left the state is
// that of the remaining values. The state is also recomputed after it overflowed and when M2 has
// fallen far below its peak (ScaleWatch: the removal of large values leaves their rounding
// behind). One pass, amortised O(1) per row; a recomputation costs O(window).
#include "kernels/variance.h"

#include <cmath>

#include "kernels/variance_internal.h"
#include "kernels/window.h"

namespace vorn::kernels {
namespace {

using internal::var_of_pair;
using internal::VarState;
using internal::Welford;

void var_window2(std::span<const double> x, std::span<double> out) {
  for (size_t row = 0; row < x.size(); ++row) out[row] = var_of_pair(x, row);
}

void var_expanding(std::span<const double> x, std::span<double> out) {
  Welford acc;
  size_t inf_count = 0;
  for (size_t row = 0; row < x.size(); ++row) {
    const double v = x[row];
    if (std::isfinite(v)) {
      acc.add(v);
    } else if (is_valid(v)) {
      ++inf_count;
    }
    if (acc.n + inf_count < 2 || inf_count != 0) {
      out[row] = kNaN;
      continue;
    }
    const double var = acc.variance();
    out[row] = internal::below_resolution(var, acc.mean_of_squares()) ? 0.0 : var;
  }
}

// Std from the variances, in place.
void take_roots(std::span<double> out) {
  for (double& v : out) v = std::sqrt(v);
}

}  // namespace

void rolling_var(std::span<const double> x, size_t window, std::span<double> out) {
  if (window == 2) return var_window2(x, out);
  if (window == 0) return var_expanding(x, out);
  VarState state(x);
  slide(x.size(), window, state, out);
}

void rolling_std(std::span<const double> x, size_t window, std::span<double> out) {
  rolling_var(x, window, out);
  take_roots(out);
}

void rolling_var(SeriesPair x, size_t window, OutputPair out) {
  if (window == 2 || window == 0) {
    rolling_var(x.a, window, out.a);
    rolling_var(x.b, window, out.b);
    return;
  }
  VarState a(x.a), b(x.b);
  slide_pair(window, a, out.a, b, out.b);
}

void rolling_std(SeriesPair x, size_t window, OutputPair out) {
  rolling_var(x, window, out);
  take_roots(out.a);
  take_roots(out.b);
}

}  // namespace vorn::kernels
