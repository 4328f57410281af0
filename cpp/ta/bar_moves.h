// One-bar measures shared by the range and directional-movement families.
#pragma once

#include <cmath>
#include <cstddef>

namespace vorn::ta::detail {

// True range of row t (t >= 1): high − low, widened to the previous close. A NaN previous close
// fails both strict comparisons and leaves high − low.
inline double true_range(const double* high, const double* low, const double* close, size_t t) {
  double tr = high[t] - low[t];
  const double d1 = std::fabs(close[t - 1] - high[t]);
  tr = d1 > tr ? d1 : tr;
  const double d2 = std::fabs(close[t - 1] - low[t]);
  return d2 > tr ? d2 : tr;
}

// One-bar directional movement of row t (t >= 1): at most one of plus / minus is non-zero; equal
// up and down moves (and NaN) give neither.
struct DirectionalMove {
  double plus = 0.0;
  double minus = 0.0;
};

inline DirectionalMove directional_move(const double* high, const double* low, size_t t) {
  const double up = high[t] - high[t - 1];
  const double down = low[t - 1] - low[t];
  DirectionalMove dm;
  if (down > 0 && up < down) {
    dm.minus = down;
  } else if (up > 0 && up > down) {
    dm.plus = up;
  }
  return dm;
}

}  // namespace vorn::ta::detail
