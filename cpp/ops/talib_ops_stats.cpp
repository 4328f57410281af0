// TSStdDev, TSTaVar and TSBeta: TA-Lib's STDDEV / VAR / BETA with rules of their own. None
// reports an error; a period of 0 or one the series cannot fill gives an all-NaN result.
#include <cmath>
#include <limits>
#include <vector>

#include "ops/talib_ops_internal.h"
#include "ta/correlation.h"

namespace vorn::ops::talib {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Population variance from running sums S and Q of x and x² over the last p rows (the entering
// row is added before the leaving one is subtracted): VAR = Q/p − (S/p)² as one fused
// multiply-add. A NaN (or an infinity) stays in the sums, so every later value is NaN. The
// first p − 1 rows are NaN.
std::vector<double> running_variance(ta::Series x, uint64_t period) {
  const size_t n = x.size();
  std::vector<double> out(n, kNaN);
  if (period == 0 || period > n) return out;
  const size_t p = period;
  const double pd = static_cast<double>(p);
  double s = 0.0, q = 0.0;
  for (size_t row = 0; row < n; ++row) {
    const double v = x[row];
    s += v;
    q += v * v;
    if (row >= p) {
      const double gone = x[row - p];
      s -= gone;
      q -= gone * gone;
    }
    if (row + 1 >= p) {
      const double mean = s / pd;
      out[row] = std::fma(-mean, mean, q / pd);
    }
  }
  return out;
}

}  // namespace

Result<eval::Value> ta_var(const Args& a) {
  return eval::Value::array(running_variance(a.series(0), a.period(0, 5)));
}

// sqrt(VAR) · nbdev; 0.0 where VAR <= 0, NaN where it is NaN.
Result<eval::Value> std_dev(const Args& a) {
  const double nbdev = a.real(1, 1.0);
  std::vector<double> out = running_variance(a.series(0), a.period(0, 5));
  for (double& v : out) {
    if (std::isnan(v)) continue;
    v = v <= 0.0 ? 0.0 : std::sqrt(v) * nbdev;
  }
  return eval::Value::array(std::move(out));
}

// BETA of the one-row returns of $y on those of $x; the library's failures become NaN.
Result<eval::Value> beta(const Args& a) {
  std::vector<double> out(a.rows());
  if (!ta::beta(a.series(0), a.series(1), a.period(0, 5), out).ok()) {
    std::fill(out.begin(), out.end(), kNaN);
  }
  return eval::Value::array(std::move(out));
}

}  // namespace vorn::ops::talib
