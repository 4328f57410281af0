// Rank / Quantile (Med is q = 0.5): the window's valid values kept in an ascending array; a value
// enters by binary-search insertion and leaves by erasing an equal element. NaN is never stored;
// minimum count 1. Cost O(log w) search plus an O(w) element shift per row (a memmove), O(w)
// memory reserved once per call.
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
  const std::vector<double>& values() const { return values_; }

 private:
  std::vector<double> values_;
};

// Runs `emit(sorted, row)` with the window of each row in order.
template <class Emit>
void walk_sorted(std::span<const double> x, size_t window, Emit&& emit) {
  SortedWindow sorted(x.size(), window);
  for (size_t row = 0; row < x.size(); ++row) {
    if (is_valid(x[row])) sorted.insert(x[row]);
    if (window != 0 && row >= window && is_valid(x[row - window])) sorted.erase(x[row - window]);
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
