// Corr / Cov: running sums Sx, Sy, Sxy, Sxx, Syy and the count n of valid pairs, adding the
// entering pair and subtracting the leaving one with plain arithmetic. Pairs with a NaN are
// skipped; minimum count 2. Non-finite terms are counted apart from the sums (IeeeSum): rows whose
// window holds an infinity follow IEEE arithmetic, later rows are unaffected. The sums are rebuilt
// from the window when they overflow or when Sxx or Syy has fallen far below its peak
// (ScaleWatch: large pairs that left would otherwise leave their rounding behind). One pass,
// amortised O(1) per row.
#include "kernels/corr_cov.h"

#include <algorithm>
#include <cmath>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

enum class PairStat { Cov, Corr };

template <PairStat kStat>
struct PairState {
  PairState(std::span<const double> a, std::span<const double> b) : x(a), y(b) {}
  std::span<const double> x, y;
  size_t n = 0;
  IeeeSum sx, sy, sxy, sxx, syy;
  ScaleWatch scale_x, scale_y;  // of Sxx and Syy

  bool valid(size_t row) const { return is_valid(x[row]) && is_valid(y[row]); }
  void add(size_t row) {
    if (!valid(row)) return;
    const double a = x[row], b = y[row];
    ++n;
    sx.add(a);
    sy.add(b);
    sxy.add(a * b);
    sxx.add(a * a);
    syy.add(b * b);
    scale_x.see(sxx.finite);
    scale_y.see(syy.finite);
  }
  void remove(size_t row) {
    if (!valid(row)) return;
    const double a = x[row], b = y[row];
    --n;
    sx.sub(a);
    sy.sub(b);
    sxy.sub(a * b);
    sxx.sub(a * a);
    syy.sub(b * b);
  }
  void rebuild(size_t first, size_t row) {
    n = 0;
    for (IeeeSum* s : {&sx, &sy, &sxy, &sxx, &syy}) s->reset();
    for (size_t r = first; r <= row; ++r) add(r);
    scale_x.reset(sxx.finite);
    scale_y.reset(syy.finite);
  }
  double value(size_t first, size_t row) {
    if (n < 2) return kNaN;
    if (sx.overflowed() || sy.overflowed() || sxy.overflowed() || sxx.overflowed() ||
        syy.overflowed() || scale_x.fell(sxx.finite) || scale_y.fell(syy.finite)) {
      rebuild(first, row);
    }
    const double nn = static_cast<double>(n);
    const double sum_x = sx.value(), sum_y = sy.value();
    if constexpr (kStat == PairStat::Cov) {
      return (sxy.value() - sum_x * sum_y / nn) / (nn - 1.0);
    } else {
      const double vx = std::max(nn * sxx.value() - sum_x * sum_x, 0.0);
      const double vy = std::max(nn * syy.value() - sum_y * sum_y, 0.0);
      if (vx * vy <= 0.0) return kNaN;
      const double scale = nn * (nn - 1.0);
      if (std::sqrt(vx / scale) <= 2e-5 || std::sqrt(vy / scale) <= 2e-5) return kNaN;
      return (nn * sxy.value() - sum_x * sum_y) / std::sqrt(vx * vy);
    }
  }
};

template <PairStat kStat>
void pair_stat(std::span<const double> x, std::span<const double> y, size_t window,
               std::span<double> out) {
  PairState<kStat> state(x, y);
  slide(x.size(), window, state, out);
}

}  // namespace

void rolling_cov(std::span<const double> x, std::span<const double> y, size_t window,
                 std::span<double> out) {
  pair_stat<PairStat::Cov>(x, y, window, out);
}

void rolling_corr(std::span<const double> x, std::span<const double> y, size_t window,
                  std::span<double> out) {
  pair_stat<PairStat::Corr>(x, y, window, out);
}

}  // namespace vorn::kernels
