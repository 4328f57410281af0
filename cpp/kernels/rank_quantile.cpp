// Rank / Quantile (Med is q = 0.5). NaN is never counted; minimum count 1.
// Quantile keeps the window's valid values in an ascending array: a value enters after the
// elements not greater than it and leaves by erasing the first equal element (short windows move
// a fixed span of elements, longer ones just those in between). O(w) memory reserved once per
// call.
// Positions: windows of up to 64 rows count them over the input's window itself (values below
// the leaving one, values not above the entering one) with branch-free compares the compiler
// vectorises. Unlike a binary search over the array, whose branches real data mispredicts, the
// counts read memory the previous row did not write, so rows overlap in the pipeline. Rank of a
// small window needs no array at all: it is a count of the values below and equal. Longer and
// expanding windows search the array (O(log w) per row).
#include "kernels/rank_quantile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/simd.h"
#include "kernels/window.h"

namespace vorn::kernels {
namespace {

constexpr size_t kCountUpTo = 64;

using simd::Doubles4;
using simd::Masks4;

struct Counts {
  size_t below = 0;      // values < a
  size_t not_above = 0;  // values <= b
};

// Counts over p[0, n); NaN counts in neither.
inline Counts count_positions(const double* p, size_t n, double a, double b) {
  const Doubles4 a4 = simd::broadcast(a);
  const Doubles4 b4 = simd::broadcast(b);
  Masks4 below4 = {}, not_above4 = {};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Doubles4 v;
    std::memcpy(&v, p + i, sizeof v);
    below4 -= (v < a4);
    not_above4 -= (v <= b4);
  }
  Counts c{static_cast<size_t>(below4[0] + below4[1] + below4[2] + below4[3]),
           static_cast<size_t>(not_above4[0] + not_above4[1] + not_above4[2] + not_above4[3])};
  for (; i < n; ++i) {
    c.below += p[i] < a;
    c.not_above += p[i] <= b;
  }
  return c;
}

// The window's valid values, ascending, for windows longer than kCountUpTo and expanding ones:
// positions by binary search, moves of the elements in between.
class SearchedWindow {
 public:
  static constexpr bool kCounted = false;
  SearchedWindow(size_t rows, size_t window) {
    values_.reserve(window == 0 || window > rows ? rows : window + 1);
  }
  // The first element equal to `out`; the place of `in` (after the elements not above it).
  size_t lower_bound(double out) const {
    return static_cast<size_t>(std::lower_bound(values_.begin(), values_.end(), out) -
                               values_.begin());
  }
  size_t upper_bound(double in) const {
    return static_cast<size_t>(std::upper_bound(values_.begin(), values_.end(), in) -
                               values_.begin());
  }
  void insert_at(size_t dest, double in) {
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(dest), in);
  }
  void erase_at(size_t pos) { values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(pos)); }
  // Same result as insert_at(dest, in) then erasing the element at `pos` (its place before the
  // insertion), as one move.
  void replace_at(size_t pos, size_t dest, double in) {
    double* b = values_.data();
    if (dest > pos) {  // in >= out: the elements between move down one place
      std::memmove(b + pos, b + pos + 1, (dest - pos - 1) * sizeof(double));
      b[dest - 1] = in;
    } else {  // in < out: they move up one place
      std::memmove(b + dest + 1, b + dest, (pos - dest) * sizeof(double));
      b[dest] = in;
    }
  }
  const double* data() const { return values_.data(); }
  size_t size() const { return values_.size(); }

 private:
  std::vector<double> values_;
};

// to[0, kSpan) = from[0, kSpan) for overlapping ranges: every element is loaded before any is
// stored, in registers (a constant-size memmove of this length is otherwise a library call).
template <size_t kSpan>
inline void move_span(double* to, const double* from) {
  Doubles4 v[kSpan / 4];
#pragma GCC unroll 16
  for (size_t i = 0; i < kSpan / 4; ++i) std::memcpy(&v[i], from + 4 * i, sizeof(Doubles4));
#pragma GCC unroll 16
  for (size_t i = 0; i < kSpan / 4; ++i) std::memcpy(to + 4 * i, &v[i], sizeof(Doubles4));
}

// The window's valid values, ascending, for a window of at most kSpan rows (positions counted
// by the caller). Every move shifts a fixed kSpan elements, whatever the distance: a move of
// constant size compiles to straight vector loads and stores, where a variable one branches on
// its length at every row. Room past the end takes the values moved beyond the array.
template <size_t kSpan>
class ShortWindow {
 public:
  static constexpr bool kCounted = true;
  explicit ShortWindow(size_t window) : values_(window + 2 * kSpan + 2, 0.0) {}
  void insert_at(size_t dest, double in) {
    double* b = values_.data();
    move_span<kSpan>(b + dest + 1, b + dest);
    b[dest] = in;
    ++size_;
  }
  void erase_at(size_t pos) {
    double* b = values_.data();
    move_span<kSpan>(b + pos, b + pos + 1);
    --size_;
  }
  void replace_at(size_t pos, size_t dest, double in) {
    erase_at(pos);
    insert_at(dest > pos ? dest - 1 : dest, in);
  }
  const double* data() const { return values_.data(); }
  size_t size() const { return size_; }

 private:
  std::vector<double> values_;
  size_t size_ = 0;
};

// Runs `emit(sorted values, their count, row)` with the window of each row in order.
template <class Sorted, class Emit>
void walk_sorted(std::span<const double> x, size_t window, Sorted& sorted, Emit&& emit) {
  for (size_t row = 0; row < x.size(); ++row) {
    const double in = x[row];
    const bool enters = is_valid(in);
    const bool leaves = window != 0 && row >= window && is_valid(x[row - window]);
    if (enters || leaves) {
      const double out = leaves ? x[row - window] : kNaN;
      size_t pos, dest;  // the first element equal to `out`; the place of `in`
      if constexpr (Sorted::kCounted) {
        // The window before this row's update: rows [row - window, row) clipped at 0.
        const size_t first = row >= window ? row - window : 0;
        const Counts c = count_positions(x.data() + first, row - first, out, in);
        pos = c.below;
        dest = c.not_above;
      } else {
        pos = leaves ? sorted.lower_bound(out) : 0;
        dest = enters ? sorted.upper_bound(in) : 0;
      }
      if (enters && leaves) {
        sorted.replace_at(pos, dest, in);
      } else if (enters) {
        sorted.insert_at(dest, in);
      } else {
        sorted.erase_at(pos);
      }
    }
    emit(sorted.data(), sorted.size(), row);
  }
}

// walk_sorted with the container that suits the window.
template <class Emit>
void walk_window(std::span<const double> x, size_t window, Emit&& emit) {
  auto walk = [&](auto sorted) { walk_sorted(x, window, sorted, emit); };
  if (window == 0 || window > kCountUpTo) return walk(SearchedWindow(x.size(), window));
  if (window <= 16) return walk(ShortWindow<16>(window));
  if (window <= 32) return walk(ShortWindow<32>(window));
  static_assert(kCountUpTo == 64);
  walk(ShortWindow<64>(window));
}

}  // namespace

VORN_AVX2_CLONES void rolling_rank(std::span<const double> x, size_t window,
                                   std::span<double> out) {
  auto rank = [](size_t below, size_t ties, size_t count) {
    return (static_cast<double>(below) + (static_cast<double>(ties) + 1.0) / 2.0) /
           static_cast<double>(count);
  };
  if (window != 0 && window <= kCountUpTo) {
    size_t valid = 0;  // valid values in the window
    for (size_t row = 0; row < x.size(); ++row) {
      const double v = x[row];
      valid += is_valid(v);
      if (row >= window) valid -= is_valid(x[row - window]);
      if (!is_valid(v)) {
        out[row] = kNaN;
        continue;
      }
      const size_t first = window_start(row, window);
      const Counts c = count_positions(x.data() + first, row + 1 - first, v, v);
      out[row] = rank(c.below, c.not_above - c.below, valid);
    }
    return;
  }
  SearchedWindow sorted(x.size(), window);
  walk_sorted(x, window, sorted, [&](const double* values, size_t m, size_t row) {
    const double v = x[row];
    if (!is_valid(v)) {
      out[row] = kNaN;
      return;
    }
    const auto [lo, hi] = std::equal_range(values, values + m, v);
    out[row] = rank(static_cast<size_t>(lo - values), static_cast<size_t>(hi - lo), m);
  });
}

VORN_AVX2_CLONES void rolling_quantile(std::span<const double> x, size_t window, double q,
                                       std::span<double> out) {
  // The position (m - 1) * q depends on the count only, which is the same on most rows.
  size_t positioned_for = 0, lo_at = 0, hi_at = 0;
  double frac = 0.0;
  walk_window(x, window, [&](const double* sorted, size_t m, size_t row) {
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
