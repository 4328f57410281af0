// Variance building blocks shared by the Var/Std kernels and by Rsquare's Std gate.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

#include "kernels/window.h"

namespace vorn::kernels::internal {

inline constexpr double kResolution = 1.4210854715202004e-14;  // 2^-46
inline constexpr double kTiny = 1e-300;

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
inline bool below_resolution(double v, double s) {
  return (s > 0 && v <= 0.1 * s * kResolution) || (s <= 0 && v < kTiny);
}

struct VarState {
  explicit VarState(std::span<const double> in) : x(in) {}
  std::span<const double> x;
  Welford acc;           // finite valid values of the window
  size_t inf_count = 0;  // infinite values of the window
  EqualRun run;
  ScaleWatch scale;  // of M2

  void add(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    run.push(v);
    if (std::isfinite(v)) {
      acc.add(v);
      scale.see(acc.m2);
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
    scale.reset(acc.m2);
  }
  double value(size_t first, size_t row) {
    const size_t n = acc.n + inf_count;
    if (n < 2) return kNaN;
    // Also covers "0 < v <= 1e-16 with all values equal": equal values always make a full run.
    if (run.run >= n) return 0.0;
    if (inf_count != 0) return kNaN;
    if (!acc.finite() || scale.fell(acc.m2)) recompute(first, row);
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

// Var over a window of 2 rows: half the squared difference (NaN operands give NaN).
inline double var_of_pair(std::span<const double> x, size_t row) {
  if (row == 0) return kNaN;
  const double d = x[row] - x[row - 1];
  return d * d * 0.5;
}

}  // namespace vorn::kernels::internal
