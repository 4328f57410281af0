// Skew / Kurt: running power sums S1..S3 (S4 for Kurt) of the window's valid values, each with
// Kahan compensation on entry and exit. To keep the sums small the input is shifted by its first
// finite value rounded half away from zero (moments do not change under a shift). NaN is skipped;
// minimum count 3 (Skew) / 4 (Kurt). A run counter gives the exact constant for all-equal
// windows. Infinities stay out of the sums and are counted: a window holding one gives NaN (what
// IEEE arithmetic gives), and once it has left the sums are those of the remaining values.
// The central moments come from the power sums by cancellation, which costs about
// log2(mean^2 / m2) bits per power; so when the data has drifted far from the shift (mean^2 >
// 64 m2), the sums are rebuilt from the window shifted by the window's mean. They are also
// rebuilt when they overflow or when S2 has fallen far below its peak (ScaleWatch). One pass,
// amortised O(1) per row (a rebuild costs O(window)).
#include "kernels/moments.h"

#include <cmath>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

struct KahanSum {
  double sum = 0.0, carry = 0.0;
  void add(double v) {
    const double y = v - carry;
    const double t = sum + y;
    carry = (t - sum) - y;
    sum = t;
  }
};

// The first finite value rounded half away from zero; 0 when there is none.
double first_finite_rounded(std::span<const double> x) {
  for (double v : x) {
    if (std::isfinite(v)) return std::round(v);
  }
  return 0.0;
}

constexpr double kDrift = 64.0;

template <int kOrder>  // 3: skewness, 4: kurtosis
struct MomentState {
  // Works on x - shift, shift being the first finite value rounded half away from zero.
  explicit MomentState(std::span<const double> in) : x(in), shift(first_finite_rounded(in)) {}
  std::span<const double> x;
  double shift;
  KahanSum s[kOrder];  // s[k] holds the sum of v^(k+1)
  size_t n = 0;        // finite valid values in the sums
  size_t inf_count = 0;
  EqualRun run;
  ScaleWatch scale;  // of S2

  void accumulate(double v, double sign) {
    const double d = v - shift;
    const double d2 = d * d;
    s[0].add(sign * d);
    s[1].add(sign * d2);
    s[2].add(sign * (d2 * d));
    if constexpr (kOrder == 4) s[3].add(sign * (d2 * d2));
  }
  void add(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    run.push(v);
    if (std::isfinite(v)) {
      ++n;
      accumulate(v, 1.0);
      scale.see(s[1].sum);
    } else {
      ++inf_count;
    }
  }
  void remove(size_t row) {
    const double v = x[row];
    if (!is_valid(v)) return;
    if (std::isfinite(v)) {
      --n;
      accumulate(v, -1.0);
    } else {
      --inf_count;
    }
  }
  bool finite() const {
    bool ok = true;
    for (const KahanSum& k : s) ok &= std::isfinite(k.sum) & std::isfinite(k.carry);
    return ok;
  }
  // Rebuilds the sums from the window, shifted by the window's mean.
  void rebuild(size_t first, size_t row) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t r = first; r <= row; ++r) {
      if (std::isfinite(x[r])) {
        sum += x[r];
        ++count;
      }
    }
    if (count != 0 && std::isfinite(sum)) shift = sum / static_cast<double>(count);
    for (KahanSum& k : s) k = KahanSum{};
    n = 0;
    for (size_t r = first; r <= row; ++r) {
      if (std::isfinite(x[r])) {
        ++n;
        accumulate(x[r], 1.0);
      }
    }
    scale.reset(s[1].sum);
  }
  double value(size_t first, size_t row) {
    const size_t count = n + inf_count;
    if (count < kOrder) return kNaN;
    if (run.run >= count) return kOrder == 3 ? 0.0 : -3.0;
    if (inf_count != 0) return kNaN;
    if (!finite() || scale.fell(s[1].sum)) rebuild(first, row);
    const double nn = static_cast<double>(n);
    double mu = s[0].sum / nn;
    double m2 = s[1].sum / nn - mu * mu;
    // Drifted: re-centre, unless the mean is already as close to the shift as rounding allows.
    if (mu * mu > kDrift * m2 && std::fabs(mu) > 0x1p-40 * std::fabs(shift + mu)) {
      rebuild(first, row);
      mu = s[0].sum / nn;
      m2 = s[1].sum / nn - mu * mu;
    }
    if (!(m2 > 1e-14)) return kNaN;
    if constexpr (kOrder == 3) {
      const double m3 = s[2].sum / nn - mu * mu * mu - 3.0 * mu * m2;
      return m3 * std::sqrt(nn * (nn - 1.0)) / ((nn - 2.0) * (m2 * std::sqrt(m2)));
    } else {
      const double m4 = s[3].sum / nn - 4.0 * mu * s[2].sum / nn + 6.0 * mu * mu * s[1].sum / nn -
                        3.0 * mu * mu * mu * mu;
      return ((nn * nn - 1.0) * m4 / (m2 * m2) - 3.0 * (nn - 1.0) * (nn - 1.0)) /
             ((nn - 2.0) * (nn - 3.0));
    }
  }
};

template <int kOrder>
void moment(std::span<const double> x, size_t window, std::span<double> out) {
  MomentState<kOrder> state(x);
  slide(x.size(), window, state, out);
}

template <int kOrder>
void moment(SeriesPair x, size_t window, OutputPair out) {
  MomentState<kOrder> a(x.a), b(x.b);
  slide_pair(window, a, out.a, b, out.b);
}

}  // namespace

void rolling_skew(std::span<const double> x, size_t window, std::span<double> out) {
  moment<3>(x, window, out);
}

void rolling_kurt(std::span<const double> x, size_t window, std::span<double> out) {
  moment<4>(x, window, out);
}

void rolling_skew(SeriesPair x, size_t window, OutputPair out) { moment<3>(x, window, out); }

void rolling_kurt(SeriesPair x, size_t window, OutputPair out) { moment<4>(x, window, out); }

}  // namespace vorn::kernels
