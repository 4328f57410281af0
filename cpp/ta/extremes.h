// Indicators built on window extremes. Comparisons with NaN are false, so NaN inside a window is
// mostly passed over (as in TA-Lib); only NaN-free windows have a defined result.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// (highest + lowest) / 2 of x over p rows; period 1..100000, look-back p − 1.
Begin midpoint(Series x, uint64_t period, Output out);
// (highest high + lowest low) / 2 over p rows; period 1..100000, look-back p − 1.
Begin midprice(Series high, Series low, uint64_t period, Output out);
// Aroon down / up: 100 / p · (p − rows since the lowest low / highest high) over a window of
// p + 1 rows, ties going to the newest row. Period 2..100000, look-back p.
Begin aroon(Series high, Series low, uint64_t period, Output down, Output up);
// 100 / p · (index of the highest high − index of the lowest low); as AROON otherwise.
Begin aroonosc(Series high, Series low, uint64_t period, Output out);

}  // namespace vorn::ta

namespace vorn::ta::detail {

// The index of the extreme of a sliding window, rescanning only when the remembered one leaves.
// `Better(a, b)` says whether a replaces the current extreme b (>= keeps the newest of ties).
template <class Better>
class WindowExtreme {
 public:
  explicit WindowExtreme(const double* x) : x_(x) {}
  // Window [first, row]; rows arrive in increasing order and first never decreases.
  size_t update(size_t first, size_t row) {
    if (!valid_ || index_ < first) {
      valid_ = true;
      index_ = first;
      value_ = x_[first];
      for (size_t i = first + 1; i <= row; ++i) consider(i);
    } else {
      consider(row);
    }
    return index_;
  }
  double value() const { return value_; }

 private:
  void consider(size_t i) {
    if (Better{}(x_[i], value_)) {
      index_ = i;
      value_ = x_[i];
    }
  }
  const double* x_;
  bool valid_ = false;
  size_t index_ = 0;
  double value_ = 0.0;
};

struct HigherOrEqual {
  bool operator()(double a, double b) const { return a >= b; }
};
struct LowerOrEqual {
  bool operator()(double a, double b) const { return a <= b; }
};

}  // namespace vorn::ta::detail
