// Sum / Mean / Count: a running sum S and count c of the valid values; each row adds the entering
// value and subtracts the leaving one with plain floating-point arithmetic (no compensation).
// NaN is skipped; the minimum count is 1 (Count gives 0.0 instead). Infinities are counted apart
// from S (IeeeSum), so they stop counting once they leave; S is rebuilt from the window when
// finite values overflow it or when its scale has fallen far below that of values that have left
// (ScaleWatch). One pass, amortised O(1) per row.
#include "kernels/sums.h"

#include <cmath>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

enum class SumOut { Sum, Mean, Count };

template <SumOut kOut>
struct SumState {
  explicit SumState(std::span<const double> in) : x(in) {}
  std::span<const double> x;
  IeeeSum sum;
  double magnitude = 0.0;  // sum of |v| over the finite values, the scale of `sum`
  ScaleWatch scale;
  size_t count = 0;

  void add(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    ++count;
    if constexpr (kOut != SumOut::Count) {
      sum.add(v);
      if (std::isfinite(v)) magnitude += std::fabs(v);
      scale.see(magnitude);
    }
  }
  void remove(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    --count;
    if constexpr (kOut != SumOut::Count) {
      sum.sub(v);
      if (std::isfinite(v)) magnitude -= std::fabs(v);
    }
  }
  double value(size_t first, size_t row) {
    if constexpr (kOut == SumOut::Count) {
      return static_cast<double>(count);
    } else {
      if (count == 0) return kNaN;
      if (sum.overflowed() || scale.fell(magnitude)) rebuild(first, row);
      const double s = sum.value();
      return kOut == SumOut::Sum ? s : s / static_cast<double>(count);
    }
  }
  void rebuild(size_t first, size_t row) {
    sum.reset();
    magnitude = 0.0;
    for (size_t r = first; r <= row; ++r) {
      if (!is_valid(x[r])) continue;
      sum.add(x[r]);
      if (std::isfinite(x[r])) magnitude += std::fabs(x[r]);
    }
    scale.reset(magnitude);
  }
};

template <SumOut kOut>
void run(std::span<const double> x, size_t window, std::span<double> out) {
  SumState<kOut> state(x);
  slide(x.size(), window, state, out);
}

template <SumOut kOut>
void run(SeriesPair x, size_t window, OutputPair out) {
  SumState<kOut> a(x.a), b(x.b);
  slide_pair(window, a, out.a, b, out.b);
}

}  // namespace

void rolling_sum(std::span<const double> x, size_t window, std::span<double> out) {
  run<SumOut::Sum>(x, window, out);
}

void rolling_mean(std::span<const double> x, size_t window, std::span<double> out) {
  run<SumOut::Mean>(x, window, out);
}

void rolling_count(std::span<const double> x, size_t window, std::span<double> out) {
  run<SumOut::Count>(x, window, out);
}

void rolling_sum(SeriesPair x, size_t window, OutputPair out) { run<SumOut::Sum>(x, window, out); }

void rolling_mean(SeriesPair x, size_t window, OutputPair out) {
  run<SumOut::Mean>(x, window, out);
}

}  // namespace vorn::kernels
