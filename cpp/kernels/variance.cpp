// Var / Std. Window 2: half the squared difference of the last two rows (NaN if either is NaN).
// Other windows: Welford's running count, mean and sum of squared deviations M2, with the inverse
// update for the leaving value (M2 clamped at 0). NaN is skipped; minimum count 2.
// Snapping to exact 0: a run counter spots windows whose valid values are all equal; otherwise a
// variance v within 2^-46 of the mean of squares s is either rounding noise (v <= 0.1 * s * 2^-46:
// 0) or ambiguous (up to s * 2^-46), in which case the state is recomputed exactly from the window
// and kept, and the test repeated. Infinities stay out of the running state and are counted: a
// window that holds one gives NaN (what IEEE arithmetic gives), and once it has left the state is
// that of the remaining values. One pass, O(1) per row; the exact recomputation costs O(window)
// and happens only near the resolution limit (or after the state overflowed).
#include "kernels/variance.h"

#include <algorithm>
#include <cmath>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

constexpr double kResolution = 1.4210854715202004e-14;  // 2^-46
constexpr double kTiny = 1e-300;

struct Welford {
  size_t n = 0;
  double mean = 0.0, m2 = 0.0;

  void add(double v) {
    ++n;
    const double next = mean + (v - mean) / static_cast<double>(n);
    m2 += (v - next) * (v - mean);
    mean = next;
  }
  void remove(double v) {
    if (n == 1) {
      *this = Welford{};
      return;
    }
    --n;
    const double next = mean - (v - mean) / static_cast<double>(n);
    m2 -= (v - next) * (v - mean);
    mean = next;
    m2 = std::max(m2, 0.0);
  }
  bool finite() const { return std::isfinite(mean) && std::isfinite(m2); }
  double variance() const { return std::max(m2 / static_cast<double>(n - 1), 0.0); }
  double mean_of_squares() const { return m2 / static_cast<double>(n) + mean * mean; }
};

// True when v is below what rounding of values whose mean square is s can resolve.
bool below_resolution(double v, double s) {
  return (s > 0 && v <= 0.1 * s * kResolution) || (s <= 0 && v < kTiny);
}

struct VarState {
  std::span<const double> x;
  Welford acc;           // finite valid values of the window
  size_t inf_count = 0;  // infinite values of the window
  EqualRun run;

  void add(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    run.push(v);
    if (std::isfinite(v)) {
      acc.add(v);
    } else {
      ++inf_count;
    }
  }
  void remove(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    if (std::isfinite(v)) {
      acc.remove(v);
    } else {
      --inf_count;
    }
  }
  void recompute(size_t first, size_t row) {
    acc = Welford{};
    for (size_t r = first; r <= row; ++r) {
      if (std::isfinite(x[r])) acc.add(x[r]);
    }
  }
  double value(size_t first, size_t row) {
    const size_t n = acc.n + inf_count;
    if (n < 2) return kNaN;
    // Also covers "0 < v <= 1e-16 with all values equal": equal values always make a full run.
    if (run.run >= n) return 0.0;
    if (inf_count != 0) return kNaN;
    if (!acc.finite()) recompute(first, row);
    double v = acc.variance();
    double s = acc.mean_of_squares();
    if (s > 0 && v <= s * kResolution) {
      if (v <= 0.1 * s * kResolution) return 0.0;
      recompute(first, row);
      if (acc.n < 2) return kNaN;
      v = acc.variance();
      s = acc.mean_of_squares();
      if (below_resolution(v, s)) return 0.0;
    } else if (s <= 0 && v < kTiny) {
      return 0.0;
    }
    return v;
  }
};

void var_window2(std::span<const double> x, std::span<double> out) {
  if (x.empty()) return;
  out[0] = kNaN;
  for (size_t row = 1; row < x.size(); ++row) {
    const double d = x[row] - x[row - 1];
    out[row] = d * d * 0.5;  // NaN operands give NaN
  }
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
    out[row] = below_resolution(var, acc.mean_of_squares()) ? 0.0 : var;
  }
}

}  // namespace

void rolling_var(std::span<const double> x, size_t window, std::span<double> out) {
  if (window == 2) return var_window2(x, out);
  if (window == 0) return var_expanding(x, out);
  VarState state{x};
  slide(x.size(), window, state, out);
}

void rolling_std(std::span<const double> x, size_t window, std::span<double> out) {
  rolling_var(x, window, out);
  for (double& v : out) v = std::sqrt(v);
}

}  // namespace vorn::kernels
