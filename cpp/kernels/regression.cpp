// Slope / Rsquare / Resi: running sums n, St, Stt, Sx, Stx, Sxx over the window's valid rows, t
// being the row's position; products use fused multiply-add. NaN is skipped; minimum count 2.
// Time is counted from a base row: the expanding form uses t = row + 1; the windowed forms move
// the base every `window` rows and then rebuild the sums from the window, so t stays within
// 1 .. 2 * window (St, Stt exact, no large offsets cancelling) and rounding drift of the running
// sums cannot build up; they are also rebuilt when Sxx has fallen far below its peak (ScaleWatch)
// or overflowed. Amortised O(1) per row. Infinities are counted apart from the sums (IeeeSum):
// rows whose window holds one follow IEEE arithmetic, later rows are unaffected.
#include "kernels/regression.h"

#include <cmath>

#include "kernels/variance_internal.h"
#include "kernels/window.h"

namespace vorn::kernels {
namespace {

enum class Fit { Slope, Rsquare, Resi };

struct LineState {
  LineState(std::span<const double> in, size_t w) : x(in), window(w) {}
  std::span<const double> x;
  size_t window;
  double base = -1.0;  // t = row - base
  size_t n = 0;
  double st = 0.0, stt = 0.0;  // integers, exact
  IeeeSum sx, stx, sxx;
  ScaleWatch scale;  // of Sxx

  double time(size_t row) const { return static_cast<double>(row) - base; }
  void add(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    const double t = time(row);
    ++n;
    st += t;
    stt += t * t;
    sx.add(v);
    stx.add_product(t, v);
    sxx.add_product(v, v);
    scale.see(sxx.finite);
  }
  void remove(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    const double t = time(row);
    --n;
    st -= t;
    stt -= t * t;
    sx.sub(v);
    stx.sub_product(t, v);
    sxx.sub_product(v, v);
  }
  void rebuild(size_t first, size_t row) {
    base = static_cast<double>(first) - 1.0;
    n = 0;
    st = stt = 0.0;
    sx.reset();
    stx.reset();
    sxx.reset();
    for (size_t r = first; r <= row; ++r) add(r);
    scale.reset(sxx.finite);
  }
  void refresh(size_t first, size_t row) {
    const bool moved = window != 0 && time(row) >= 2.0 * static_cast<double>(window);
    if (moved || sx.overflowed() || stx.overflowed() || sxx.overflowed() ||
        scale.fell(sxx.finite)) {
      rebuild(first, row);
    }
  }
};

// Rsquare's gate: the window's Std (as the Std kernel computes it, state and all) must exceed
// 2e-5.
struct StdGate {
  explicit StdGate(std::span<const double> in, size_t w) : window(w), var(in) {}
  size_t window;
  internal::VarState var;
  void add(size_t row) { var.add(row); }
  void remove(size_t row) { var.remove(row); }
  bool open(size_t first, size_t row) {
    const double v = window == 2 ? internal::var_of_pair(var.x, row) : var.value(first, row);
    return !(std::fabs(std::sqrt(v)) <= 2e-5);
  }
};

template <Fit kFit>
struct FitState : LineState {
  FitState(std::span<const double> in, size_t w) : LineState(in, w), gate(in, w) {}
  StdGate gate;  // Rsquare with a window only

  static constexpr bool kGated = kFit == Fit::Rsquare;
  void add(size_t row) {
    LineState::add(row);
    if constexpr (kGated) gate.add(row);
  }
  void remove(size_t row) {
    LineState::remove(row);
    if constexpr (kGated) gate.remove(row);
  }
  double value(size_t first, size_t row) {
    refresh(first, row);
    if constexpr (kGated) {
      if (window != 0 && !gate.open(first, row)) return kNaN;
    }
    if (n < 2) return kNaN;
    const double nn = static_cast<double>(n);
    const double sum_x = sx.value();
    const double num = std::fma(nn, stx.value(), -(st * sum_x));
    const double var_t = nn * stt - st * st;
    if constexpr (kFit == Fit::Slope) {
      return num / var_t;
    } else if constexpr (kFit == Fit::Rsquare) {
      const double var_x = std::fma(nn, sxx.value(), -(sum_x * sum_x));
      const double denom = var_t * var_x;
      if (!(denom > 0.0)) return kNaN;
      const double r2 = num * num / denom;
      return std::isfinite(r2) ? r2 : kNaN;
    } else {
      const double v = x[row];
      if (!is_valid(v)) return kNaN;
      const double slope = num / var_t;
      // x - (a + b t) with a = mean(x) - b mean(t), taken about the means.
      return std::fma(-slope, time(row) - st / nn, v - sum_x / nn);
    }
  }
};

template <Fit kFit>
void fit(std::span<const double> x, size_t window, std::span<double> out) {
  FitState<kFit> state(x, window);
  slide(x.size(), window, state, out);
}

template <Fit kFit>
void fit(SeriesPair x, size_t window, OutputPair out) {
  FitState<kFit> a(x.a, window), b(x.b, window);
  slide_pair(window, a, out.a, b, out.b);
}

}  // namespace

VORN_FMA_CLONES void rolling_slope(std::span<const double> x, size_t window,
                                   std::span<double> out) {
  fit<Fit::Slope>(x, window, out);
}

VORN_FMA_CLONES void rolling_rsquare(std::span<const double> x, size_t window,
                                     std::span<double> out) {
  fit<Fit::Rsquare>(x, window, out);
}

VORN_FMA_CLONES void rolling_resi(std::span<const double> x, size_t window, std::span<double> out) {
  fit<Fit::Resi>(x, window, out);
}

VORN_FMA_CLONES void rolling_slope(SeriesPair x, size_t window, OutputPair out) {
  fit<Fit::Slope>(x, window, out);
}

VORN_FMA_CLONES void rolling_rsquare(SeriesPair x, size_t window, OutputPair out) {
  fit<Fit::Rsquare>(x, window, out);
}

VORN_FMA_CLONES void rolling_resi(SeriesPair x, size_t window, OutputPair out) {
  fit<Fit::Resi>(x, window, out);
}

}  // namespace vorn::kernels
