// Max / Min over a window w > 0: blocks of w rows (van Herk / Gil-Werman). Each row's window is
// the suffix of one block and the prefix of the next, so out = pick(suffix[i - w + 1], prefix[i])
// with three branch-free picks per row and no data-dependent jumps. NaN rows enter as the pick's
// identity (-inf for Max), and a running count of valid values turns windows without one into NaN;
// a real -inf is still returned when it is the only valid value. Expanding windows and the
// positions (IdxMax / IdxMin) use a monotonic queue of the rows of valid values: a new value drops
// from the back every entry it strictly beats (so the earlier of equal values stays in front), rows
// that left the window drop from the front, and the front is the extreme (IdxMax/IdxMin also queue
// NaN rows to find the window's first NaN row). Minimum count 1; O(1) (amortised) per row.
#include "kernels/extremes.h"

#include <limits>
#include <memory>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

// A ring of row indices; it holds at most the window's rows plus the one just pushed.
class RowQueue {
 public:
  RowQueue(size_t rows, size_t window) {
    const size_t need = (window == 0 || window > rows ? rows : window) + 1;
    size_t cap = 1;
    while (cap < need) cap <<= 1;
    rows_ = std::make_unique_for_overwrite<size_t[]>(cap);
    mask_ = cap - 1;
  }
  bool empty() const { return head_ == tail_; }
  size_t front() const { return rows_[head_ & mask_]; }
  size_t back() const { return rows_[(tail_ - 1) & mask_]; }
  void push(size_t row) { rows_[tail_++ & mask_] = row; }
  void pop_back() { --tail_; }
  void drop_before(size_t first) {
    while (head_ != tail_ && rows_[head_ & mask_] < first) ++head_;
  }

 private:
  std::unique_ptr<size_t[]> rows_;
  size_t mask_ = 0, head_ = 0, tail_ = 0;
};

struct Greater {
  static bool beats(double a, double b) { return a > b; }
  static double pick(double a, double b) { return a > b ? a : b; }
  static constexpr double kIdentity = -std::numeric_limits<double>::infinity();
};
struct Less {
  static bool beats(double a, double b) { return a < b; }
  static double pick(double a, double b) { return a < b ? a : b; }
  static constexpr double kIdentity = std::numeric_limits<double>::infinity();
};

template <class Cmp>
void extreme_blocks(std::span<const double> x, size_t window, std::span<double> out) {
  const size_t n = x.size();
  auto value = [&](size_t i) { return is_valid(x[i]) ? x[i] : Cmp::kIdentity; };
  // Suffix picks within each block.
  auto suffix = std::make_unique_for_overwrite<double[]>(n);
  for (size_t end = n; end > 0;) {
    const size_t begin = (end - 1) / window * window;
    double acc = value(end - 1);
    suffix[end - 1] = acc;
    for (size_t i = end - 1; i-- > begin;) suffix[i] = acc = Cmp::pick(value(i), acc);
    end = begin;
  }
  double prefix = Cmp::kIdentity;
  size_t valid = 0;
  size_t in_block = 0;  // position of row i in its block (i % window, without a division)
  for (size_t i = 0; i < n; ++i) {
    prefix = in_block == 0 ? value(i) : Cmp::pick(prefix, value(i));
    in_block = in_block + 1 == window ? 0 : in_block + 1;
    valid += is_valid(x[i]);
    if (i >= window) valid -= is_valid(x[i - window]);
    const double both = i + 1 >= window ? Cmp::pick(suffix[i + 1 - window], prefix) : prefix;
    out[i] = valid == 0 ? kNaN : both;
  }
}

template <class Cmp>
void push_extreme(RowQueue& q, std::span<const double> x, size_t row) {
  while (!q.empty() && Cmp::beats(x[row], x[q.back()])) q.pop_back();
  q.push(row);
}

template <class Cmp>
void extreme(std::span<const double> x, size_t window, std::span<double> out) {
  if (window > 0) return extreme_blocks<Cmp>(x, window, out);
  RowQueue q(x.size(), window);
  for (size_t row = 0; row < x.size(); ++row) {
    if (is_valid(x[row])) push_extreme<Cmp>(q, x, row);
    q.drop_before(window_start(row, window));
    out[row] = q.empty() ? kNaN : x[q.front()];
  }
}

template <class Cmp>
void extreme_position(std::span<const double> x, size_t window, std::span<double> out) {
  RowQueue q(x.size(), window);
  RowQueue nan_rows(x.size(), window);
  for (size_t row = 0; row < x.size(); ++row) {
    if (is_valid(x[row])) {
      push_extreme<Cmp>(q, x, row);
    } else {
      nan_rows.push(row);
    }
    const size_t first = window_start(row, window);
    q.drop_before(first);
    nan_rows.drop_before(first);
    if (q.empty()) {
      out[row] = kNaN;
    } else {
      const size_t pos = nan_rows.empty() ? q.front() : nan_rows.front();
      out[row] = static_cast<double>(pos - first + 1);
    }
  }
}

}  // namespace

void rolling_max(std::span<const double> x, size_t window, std::span<double> out) {
  extreme<Greater>(x, window, out);
}
void rolling_min(std::span<const double> x, size_t window, std::span<double> out) {
  extreme<Less>(x, window, out);
}
void rolling_idxmax(std::span<const double> x, size_t window, std::span<double> out) {
  extreme_position<Greater>(x, window, out);
}
void rolling_idxmin(std::span<const double> x, size_t window, std::span<double> out) {
  extreme_position<Less>(x, window, out);
}

}  // namespace vorn::kernels
