// Sliding first and second moments of one or two series over p rows, for VAR, STDDEV, BBANDS and
// CORREL. Raw sums of x and x² lose about log10(mean² / variance) digits to cancellation (prices
// near 100 with a variance near 1 keep only ~12 digits), so the sums are kept on deviations from a
// reference point K, the window mean taken when the sums are rebuilt from the window. The rebuild
// happens on the first row and then every 16p rows: O(1) per row amortised, the drift of the mean
// away from K stays small, and a NaN leaves the sums at the first rebuild after it has left the
// window.
#pragma once

#include <cstddef>

namespace vorn::ta::detail {

template <bool kPair>
class WindowMoments {
 public:
  // y is ignored unless kPair.
  WindowMoments(const double* x, const double* y, size_t p)
      : x_(x), y_(y), p_(p), inv_p_(1.0 / static_cast<double>(p)) {}

  // Moves the window to rows [t − p + 1, t]; t must increase by one per call after the first.
  void slide_to(size_t t) {
    if (since_rebuild_ == 0) {
      rebuild(t);
    } else {
      const size_t out = t - p_;
      const double ax = x_[t] - kx_, bx = x_[out] - kx_;
      sx_ += ax - bx;
      sxx_ += ax * ax - bx * bx;
      if constexpr (kPair) {
        const double ay = y_[t] - ky_, by = y_[out] - ky_;
        sy_ += ay - by;
        syy_ += ay * ay - by * by;
        sxy_ += ax * ay - bx * by;
      }
    }
    if (++since_rebuild_ == 16 * p_) since_rebuild_ = 0;
  }

  // Σ(x − x̄)², Σ(y − ȳ)², Σ(x − x̄)(y − ȳ) over the window (p times the population moments).
  // The mean's correction term is small, so it is scaled by 1/p rather than divided.
  double sxx() const { return sxx_ - sx_ * sx_ * inv_p_; }
  double syy() const { return syy_ - sy_ * sy_ * inv_p_; }
  double sxy() const { return sxy_ - sx_ * sy_ * inv_p_; }
  double var_x() const { return sxx() / pd(); }

 private:
  double pd() const { return static_cast<double>(p_); }
  void rebuild(size_t t) {
    const size_t first = t + 1 - p_;
    double ax = 0.0, ay = 0.0;
    for (size_t i = first; i <= t; ++i) {
      ax += x_[i];
      if constexpr (kPair) ay += y_[i];
    }
    kx_ = ax / pd();
    ky_ = ay / pd();
    sx_ = sy_ = sxx_ = syy_ = sxy_ = 0.0;
    for (size_t i = first; i <= t; ++i) {
      const double dx = x_[i] - kx_;
      sx_ += dx;
      sxx_ += dx * dx;
      if constexpr (kPair) {
        const double dy = y_[i] - ky_;
        sy_ += dy;
        syy_ += dy * dy;
        sxy_ += dx * dy;
      }
    }
  }

  const double* x_;
  const double* y_;
  size_t p_;
  double inv_p_;
  size_t since_rebuild_ = 0;
  double kx_ = 0.0, ky_ = 0.0;
  double sx_ = 0.0, sy_ = 0.0, sxx_ = 0.0, syy_ = 0.0, sxy_ = 0.0;
};

}  // namespace vorn::ta::detail
