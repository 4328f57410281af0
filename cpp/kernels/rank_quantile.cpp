// Rank / Quantile (Med is q = 0.5): the window's valid values kept in an ascending array; a value
// enters by binary-search insertion and leaves by erasing an equal element; in the steady state
// both happen as one move of the elements between the leaving and the entering position. NaN is
// never stored; minimum count 1. Cost O(log w) search (O(w) vectorised counts for small windows)
// plus an element shift per row, O(w) memory reserved once per call.
#include "kernels/rank_quantile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

// Positions in a small window come from branch-free counts over the whole array, which the
// compiler vectorises; a binary search's branches are mispredicted on most rows of real data.
// Larger windows search.
constexpr size_t kCountUpTo = 64;

using Doubles4 = double __attribute__((vector_size(32)));
using Masks4 = long __attribute__((vector_size(32)));  // a lane is -1 where a comparison holds

// (elements < below_of, elements <= not_above_of) in b[0, n).
inline std::pair<size_t, size_t> count_positions(const double* b, size_t n, double below_of,
                                                 double not_above_of) {
  const Doubles4 lo = {below_of, below_of, below_of, below_of};
  const Doubles4 hi = {not_above_of, not_above_of, not_above_of, not_above_of};
  Masks4 below4 = {}, not_above4 = {};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Doubles4 v;
    std::memcpy(&v, b + i, sizeof v);
    below4 -= (v < lo);
    not_above4 -= (v <= hi);
  }
  size_t below = static_cast<size_t>(below4[0] + below4[1] + below4[2] + below4[3]);
  size_t not_above = static_cast<size_t>(not_above4[0] + not_above4[1] + not_above4[2] + not_above4[3]);
  for (; i < n; ++i) {
    below += b[i] < below_of;
    not_above += b[i] <= not_above_of;
  }
  return {below, not_above};
}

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
    size_t pos, dest;  // lower bound of `out`, upper bound of `in`
    if (n <= kCountUpTo) {
      std::tie(pos, dest) = count_positions(b, n, out, in);
    } else {
      pos = static_cast<size_t>(std::lower_bound(b, b + n, out) - b);
      dest = static_cast<size_t>(std::upper_bound(b, b + n, in) - b);
    }
    if (pos == n || b[pos] != out) return insert(in);
    if (dest > pos) {  // in >= out: the elements between move down one place
      std::memmove(b + pos, b + pos + 1, (dest - pos - 1) * sizeof(double));
      b[dest - 1] = in;
    } else {  // in < out: they move up one place
      std::memmove(b + dest + 1, b + dest, (pos - dest) * sizeof(double));
      b[dest] = in;
    }
  }
  // (values < v, values equal to v).
  std::pair<size_t, size_t> below_and_ties(double v) const {
    const double* b = values_.data();
    const size_t n = values_.size();
    if (n <= kCountUpTo) {
      const auto [below, not_above] = count_positions(b, n, v, v);
      return {below, not_above - below};
    }
    const auto [lo, hi] = std::equal_range(b, b + n, v);
    return {static_cast<size_t>(lo - b), static_cast<size_t>(hi - lo)};
  }
  const std::vector<double>& values() const { return values_; }

 private:
  std::vector<double> values_;
};

// Runs `emit(window, row)` with the window of each row in order.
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
    emit(sorted, row);
  }
}

}  // namespace

VORN_AVX2_CLONES void rolling_rank(std::span<const double> x, size_t window, std::span<double> out) {
  walk_sorted(x, window, [&](const SortedWindow& sorted, size_t row) {
    const double v = x[row];
    if (!is_valid(v)) {
      out[row] = kNaN;
      return;
    }
    const auto [below, ties] = sorted.below_and_ties(v);
    out[row] = (static_cast<double>(below) + (static_cast<double>(ties) + 1.0) / 2.0) /
               static_cast<double>(sorted.values().size());
  });
}

VORN_AVX2_CLONES void rolling_quantile(std::span<const double> x, size_t window, double q, std::span<double> out) {
  // The position (m - 1) * q depends on the count only, which is the same on most rows.
  size_t positioned_for = 0, lo_at = 0, hi_at = 0;
  double frac = 0.0;
  walk_sorted(x, window, [&](const SortedWindow& window_values, size_t row) {
    const std::vector<double>& sorted = window_values.values();
    const size_t m = sorted.size();
    if (m == 0) {
      out[row] = kNaN;
      return;
    }
    if (m != positioned_for) {
      const double h = static_cast<double>(m - 1) * q;
      const double lo_pos = std::floor(h);
      lo_at = static_cast<size_t>(lo_pos);
      hi_at = static_cast<size_t>(std::ceil(h));
      frac = h - lo_pos;
      positioned_for = m;
    }
    const double lo = sorted[lo_at];
    const double hi = sorted[hi_at];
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
