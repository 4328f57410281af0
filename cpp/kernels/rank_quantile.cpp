// Rank / Quantile (Med is q = 0.5): the window's valid values kept in an ascending array; a value
// enters by binary-search insertion and leaves by erasing an equal element; in the steady state
// both happen as one move of the elements between the leaving and the entering position. NaN is
// never stored; minimum count 1. Cost O(log w) search plus an element shift per row, O(w) memory
// reserved once per call.
#include "kernels/rank_quantile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

class SortedWindow {
 public:
  SortedWindow(size_t rows, size_t window) {
    values_.reserve(window == 0 || window > rows ? rows : window + 1);
  }
  void insert(double v) { values_.insert(std::upper_bound(values_.begin(), values_.end(), v), v); }
  void erase(double v) {
    auto it = std::lower_bound(values_.begin(), values_.end(), v);
    if (it != values_.end() && *it == v) values_.erase(it);
  }
  // Same result as insert(in) then erase(out): the first element equal to `out` leaves, `in`
  // lands after the elements not greater than it.
  void replace(double out, double in) {
    double* b = values_.data();
    const size_t n = values_.size();
    size_t pos = static_cast<size_t>(std::lower_bound(b, b + n, out) - b);
    if (pos == n || b[pos] != out) return insert(in);
    if (in >= out) {
      size_t j = pos + 1;
      for (; j < n && b[j] <= in; ++j) b[j - 1] = b[j];
      b[j - 1] = in;
    } else {
      size_t j = pos;
      for (; j > 0 && b[j - 1] > in; --j) b[j] = b[j - 1];
      b[j] = in;
    }
  }
  const std::vector<double>& values() const { return values_; }

 private:
  std::vector<double> values_;
};

// Runs `emit(sorted, row)` with the window of each row in order.
template <class Emit>
void walk_sorted(std::span<const double> x, size_t window, Emit&& emit) {
  SortedWindow sorted(x.size(), window);
  for (size_t row = 0; row < x.size(); ++row) {
    const bool enters = is_valid(x[row]);
    const bool leaves = window != 0 && row >= window && is_valid(x[row - window]);
    if (enters && leaves) {
      sorted.replace(x[row - window], x[row]);
    } else {
      if (enters) sorted.insert(x[row]);
      if (leaves) sorted.erase(x[row - window]);
    }
    emit(sorted.values(), row);
  }
}

}  // namespace

void rolling_rank(std::span<const double> x, size_t window, std::span<double> out) {
  walk_sorted(x, window, [&](const std::vector<double>& sorted, size_t row) {
    const double v = x[row];
    if (!is_valid(v)) {
      out[row] = kNaN;
      return;
    }
    const auto [lo, hi] = std::equal_range(sorted.begin(), sorted.end(), v);
    const double below = static_cast<double>(lo - sorted.begin());
    const double ties = static_cast<double>(hi - lo);
    out[row] = (below + (ties + 1.0) / 2.0) / static_cast<double>(sorted.size());
  });
}

void rolling_quantile(std::span<const double> x, size_t window, double q, std::span<double> out) {
  walk_sorted(x, window, [&](const std::vector<double>& sorted, size_t row) {
    const size_t m = sorted.size();
    if (m == 0) {
      out[row] = kNaN;
      return;
    }
    const double h = static_cast<double>(m - 1) * q;
    const double lo_pos = std::floor(h);
    const double lo = sorted[static_cast<size_t>(lo_pos)];
    const double hi = sorted[static_cast<size_t>(std::ceil(h))];
    const double frac = h - lo_pos;
    if (lo == hi) {
      out[row] = lo;  // also an exact position (frac 0) and equal infinities
    } else if (std::isfinite(lo) && std::isfinite(hi)) {
      out[row] = lo + (hi - lo) * frac;
    } else {
      // An infinite neighbour: the limit of the interpolation (inf - inf would give NaN).
      out[row] = (1.0 - frac) * lo + frac * hi;
    }
  });
}

}  // namespace vorn::kernels
