// Sliding first and second moments of one or two series over p rows, for VAR, STDDEV, BBANDS and
// CORREL. Raw sums of x and x² lose about log10(mean² / variance) digits to cancellation (prices
// near 100 with a variance near 1 keep only ~12 digits), so the sums are kept on deviations from a
// reference point K, the window mean taken when the sums are rebuilt from the window. The rebuild
// happens on the first row and then every p rows: O(1) per row amortised, and a NaN leaves the
// sums at the first rebuild after it has left the window.
#pragma once

#include <cstddef>

namespace vorn::ta::detail {

class WindowMoments {
 public:
  // y may be null (one series).
  WindowMoments(const double* x, const double* y, size_t p) : x_(x), y_(y), p_(p) {}

  // Moves the window to rows [t − p + 1, t]; t must increase by one per call after the first.
  void slide_to(size_t t) {
    if (since_rebuild_ == 0) {
      rebuild(t);
    } else {
      const size_t out = t - p_;
      add(x_[t] - kx_, y_ ? y_[t] - ky_ : 0.0, 1.0);
      add(x_[out] - kx_, y_ ? y_[out] - ky_ : 0.0, -1.0);
    }
    if (++since_rebuild_ == p_) since_rebuild_ = 0;
  }

  double mean_x() const { return kx_ + sx_ / pd(); }
  // Population (co)variances times p: Σ(x − x̄)², Σ(y − ȳ)², Σ(x − x̄)(y − ȳ).
  double sxx() const { return sxx_ - sx_ * sx_ / pd(); }
  double syy() const { return syy_ - sy_ * sy_ / pd(); }
  double sxy() const { return sxy_ - sx_ * sy_ / pd(); }
  double var_x() const { return sxx() / pd(); }

 private:
  double pd() const { return static_cast<double>(p_); }
  void add(double dx, double dy, double sign) {
    sx_ += sign * dx;
    sxx_ += sign * (dx * dx);
    if (y_ != nullptr) {
      sy_ += sign * dy;
      syy_ += sign * (dy * dy);
      sxy_ += sign * (dx * dy);
    }
  }
  void rebuild(size_t t) {
    const size_t first = t + 1 - p_;
    double ax = 0.0, ay = 0.0;
    for (size_t i = first; i <= t; ++i) {
      ax += x_[i];
      if (y_ != nullptr) ay += y_[i];
    }
    kx_ = ax / pd();
    ky_ = ay / pd();
    sx_ = sy_ = sxx_ = syy_ = sxy_ = 0.0;
    for (size_t i = first; i <= t; ++i) add(x_[i] - kx_, y_ ? y_[i] - ky_ : 0.0, 1.0);
  }

  const double* x_;
  const double* y_;
  size_t p_;
  size_t since_rebuild_ = 0;
  double kx_ = 0.0, ky_ = 0.0;
  double sx_ = 0.0, sy_ = 0.0, sxx_ = 0.0, syy_ = 0.0, sxy_ = 0.0;
};

}  // namespace vorn::ta::detail
