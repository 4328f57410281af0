// Shared pieces of the rolling-window kernels.
//
// Conventions of every kernel in vorn::kernels: `x` (and `y`) are the instrument's rows in order,
// `out` has the same length, `window` > 0 means rows max(0, row - window + 1) .. row (partial
// windows at the start, no fill by row count) and `window` == 0 means expanding (rows 0 .. row).
// A value is valid when it is not NaN; infinities are valid values. Kernels never fail: degenerate
// cases give NaN (or the constant a kernel documents). Scratch memory is allocated once per call.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace vorn::kernels {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Kernels built on std::fma get a clone compiled for FMA hardware, picked at load time; without
// it std::fma is a library call. Both clones compute the same (fma rounds once either way);
// `flatten` inlines the kernel body so that it is compiled for the clone's target.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VORN_FMA_CLONES __attribute__((flatten, target_clones("fma", "default")))
#else
#define VORN_FMA_CLONES
#endif

inline bool is_valid(double v) { return !std::isnan(v); }

// First row of the window that ends at `row`.
inline size_t window_start(size_t row, size_t window) {
  return (window == 0 || row < window) ? 0 : row - window + 1;
}

// One row of a sliding state: adds `row`, removes the row that has just left the window, then
// asks the state for the result over rows first..row. A state provides add(row), remove(row) and
// value(first, row); it reads its own input spans.
template <class State>
inline void slide_row(size_t row, size_t window, State& state, std::span<double> out) {
  state.add(row);
  size_t first = 0;
  if (window != 0 && row >= window) {
    state.remove(row - window);
    first = row - window + 1;
  }
  out[row] = state.value(first, row);
}

// Walks the rows once.
template <class State>
void slide(size_t rows, size_t window, State& state, std::span<double> out) {
  for (size_t row = 0; row < rows; ++row) slide_row(row, window, state, out);
}

// Two independent series for one kernel call. Most kernels' rows form a chain of dependent
// operations (a running sum, Welford's mean update), whose latency leaves most of a core idle;
// walking two series in lockstep overlaps their chains. Each series gets exactly the arithmetic
// it would get alone.
struct SeriesPair {
  std::span<const double> a, b;
};
struct OutputPair {
  std::span<double> a, b;  // of the lengths of the series
};

template <class State>
void slide_pair(size_t window, State& a, std::span<double> out_a, State& b,
                std::span<double> out_b) {
  const size_t both = std::min(out_a.size(), out_b.size());
  for (size_t row = 0; row < both; ++row) {
    slide_row(row, window, a, out_a);
    slide_row(row, window, b, out_b);
  }
  for (size_t row = both; row < out_a.size(); ++row) slide_row(row, window, a, out_a);
  for (size_t row = both; row < out_b.size(); ++row) slide_row(row, window, b, out_b);
}

// A running sum that keeps non-finite terms out of its finite part: +inf, -inf and NaN terms are
// only counted, so a term that leaves the window takes its infinity with it (inf - inf would
// otherwise poison every later row). While such terms are inside, value() is what IEEE addition
// of the window's terms gives: +inf, -inf, or NaN when both signs (or a NaN term) are present.
struct IeeeSum {
  double finite = 0.0;
  size_t pos_inf = 0, neg_inf = 0, nan = 0;

  void add(double v) {
    if (std::isfinite(v)) {
      finite += v;
    } else {
      count(v, 1);
    }
  }
  void sub(double v) {
    if (std::isfinite(v)) {
      finite -= v;
    } else {
      count(v, size_t(-1));  // wraps back: removes one earlier count
    }
  }
  // The term a * b, added with one rounding (fused multiply-add).
  void add_product(double a, double b) {
    const double p = a * b;
    if (std::isfinite(p)) {
      finite = std::fma(a, b, finite);
    } else {
      count(p, 1);
    }
  }
  void sub_product(double a, double b) {
    const double p = a * b;
    if (std::isfinite(p)) {
      finite = std::fma(-a, b, finite);
    } else {
      count(p, size_t(-1));
    }
  }
  bool has_nonfinite_terms() const { return (pos_inf | neg_inf | nan) != 0; }
  // The finite part itself overflowed: the caller rebuilds it from the window.
  bool overflowed() const { return !std::isfinite(finite); }
  double value() const {
    if (!has_nonfinite_terms()) return finite;
    if (nan != 0 || (pos_inf != 0 && neg_inf != 0)) return kNaN;
    return finite + (pos_inf != 0 ? kInf : -kInf);
  }
  void reset() { *this = IeeeSum{}; }

 private:
  void count(double v, size_t step) {
    if (std::isnan(v)) {
      nan += step;
    } else if (v > 0) {
      pos_inf += step;
    } else {
      neg_inf += step;
    }
  }
};

// Watches the scale of a running state (a sum of squares or of magnitudes). Adding and later
// subtracting a large term leaves an absolute error of about 2^-53 times that term, which swamps
// what remains once the large values have left. When the scale has fallen by more than kScaleDrop
// since the last rebuild, the caller rebuilds the state from the window. Each rebuild follows the
// departure of the values that made the peak, so the cost stays amortised O(1) per row.
struct ScaleWatch {
  static constexpr double kScaleDrop = 1024.0;
  double peak = 0.0;
  void see(double scale) { peak = scale > peak ? scale : peak; }
  bool fell(double scale) const { return peak > kScaleDrop * scale; }
  void reset(double scale) { peak = scale; }
};

// Length of the run of most recent valid values (in arrival order, NaN skipped) equal to the last
// one. A run at least as long as the window's valid count means every valid value there is equal.
struct EqualRun {
  double last = kNaN;
  size_t run = 0;
  void push(double v) {
    run = (v == last) ? run + 1 : 1;
    last = v;
  }
};

}  // namespace vorn::kernels
