// MAMA: a 4-row weighted price smoother (weights 1..4, scaled by 0.1) feeds four Hilbert filters
// (detrender, Q1, jI, jQ), each kept twice (even and odd rows) with a 3-slot ring advanced on even
// rows only. The phase change sets alpha = fastlimit / delta-phase, bounded below by slowlimit;
// MAMA is an EMA of the raw price with that alpha, FAMA an EMA of MAMA with alpha / 2. The state
// starts at zero on row 12 and values are reported from row 32. The smoothing steps
// (a·u + b·v) are single fused multiply-adds where TA-Lib fuses them, which decides the last bits.
#include "ta/mama.h"

#include <cmath>

#include "ta/internal.h"

namespace vorn::ta {
namespace detail {
namespace {

constexpr double kA = 0.0962;
constexpr double kB = 0.5769;

struct Hilbert {
  double ring[3] = {0.0, 0.0, 0.0};
  double prev_in_scaled = 0.0;  // B times the input of two steps ago
  double prev_in = 0.0;

  double step(double v, size_t k, double adj) {
    const double h = kA * v;
    double out = -ring[k];
    ring[k] = h;
    out += h;
    out -= prev_in_scaled;
    prev_in_scaled = kB * prev_in;
    out += prev_in_scaled;
    prev_in = v;
    out *= adj;
    return out;
  }
};

// The four filters of one parity.
struct Branch {
  Hilbert detrender, q1, ji, jq;
};

}  // namespace

VORN_TA_FMA_KERNEL void mama_run(const double* x, size_t n, double fastlimit, double slowlimit,
                                 double* out_mama, double* out_fama) {
  const double rad2deg = 180.0 / (4.0 * std::atan(1.0));

  double sub = x[0], wsum = x[0];
  sub += x[1];
  wsum += x[1] * 2.0;
  sub += x[2];
  wsum += x[2] * 3.0;
  double trail = 0.0;
  auto smooth_step = [&](size_t t) {
    sub += x[t];
    sub -= trail;
    wsum += x[t] * 4.0;
    trail = x[t - 3];
    const double smooth = wsum * 0.1;
    wsum -= sub;
    return smooth;
  };
  for (size_t t = 3; t < 12; ++t) smooth_step(t);

  Branch even, odd;
  double period = 0.0, prev_i2 = 0.0, prev_q2 = 0.0, re = 0.0, im = 0.0;
  double mama = 0.0, fama = 0.0, prev_phase = 0.0;
  double i1_odd_prev2 = 0.0, i1_odd_prev3 = 0.0, i1_even_prev2 = 0.0, i1_even_prev3 = 0.0;
  size_t k = 0;

  for (size_t t = 12; t < n; ++t) {
    const double adj = std::fma(0.075, period, 0.54);
    const double smooth = smooth_step(t);
    double q2, i2, phase;
    if (t % 2 == 0) {
      const double det = even.detrender.step(smooth, k, adj);
      const double q1 = even.q1.step(det, k, adj);
      const double ji = even.ji.step(i1_even_prev3, k, adj);
      const double jq = even.jq.step(q1, k, adj);
      k = (k + 1) % 3;
      q2 = std::fma(0.2, q1 + ji, 0.8 * prev_q2);
      i2 = std::fma(0.2, i1_even_prev3 - jq, 0.8 * prev_i2);
      i1_odd_prev3 = i1_odd_prev2;
      i1_odd_prev2 = det;
      phase = i1_even_prev3 != 0.0 ? std::atan(q1 / i1_even_prev3) * rad2deg : 0.0;
    } else {
      const double det = odd.detrender.step(smooth, k, adj);
      const double q1 = odd.q1.step(det, k, adj);
      const double ji = odd.ji.step(i1_odd_prev3, k, adj);
      const double jq = odd.jq.step(q1, k, adj);
      q2 = std::fma(0.2, q1 + ji, 0.8 * prev_q2);
      i2 = std::fma(0.2, i1_odd_prev3 - jq, 0.8 * prev_i2);
      i1_even_prev3 = i1_even_prev2;
      i1_even_prev2 = det;
      phase = i1_odd_prev3 != 0.0 ? std::atan(q1 / i1_odd_prev3) * rad2deg : 0.0;
    }

    double delta = prev_phase - phase;
    prev_phase = phase;
    if (delta < 1.0) delta = 1.0;
    double alpha = fastlimit;
    if (delta > 1.0) {
      alpha = fastlimit / delta;
      if (alpha < slowlimit) alpha = slowlimit;
    }
    mama = std::fma(1.0 - alpha, mama, alpha * x[t]);
    const double half = alpha * 0.5;
    fama = std::fma(1.0 - half, fama, half * mama);
    if (t >= kMamaLookback) {
      out_mama[t] = mama;
      if (out_fama != nullptr) out_fama[t] = fama;
    }

    re = std::fma(0.8, re, 0.2 * std::fma(i2, prev_i2, q2 * prev_q2));
    im = std::fma(0.8, im, 0.2 * (i2 * prev_q2 - q2 * prev_i2));
    prev_q2 = q2;
    prev_i2 = i2;

    const double old = period;
    if (im != 0.0 && re != 0.0) period = 360.0 / (std::atan(im / re) * rad2deg);
    if (period > 1.5 * old) period = 1.5 * old;
    if (period < 0.67 * old) period = 0.67 * old;
    if (period < 6.0) {
      period = 6.0;
    } else if (period > 50.0) {
      period = 50.0;
    }
    period = std::fma(0.2, period, 0.8 * old);
  }
}

}  // namespace detail

Begin mama(Series x, double fastlimit, double slowlimit, Output mama, Output fama) {
  detail::Guard g({{"real", x}}, {mama, fama});
  g.real("fastlimit", fastlimit, 0.01, 0.99);
  g.real("slowlimit", slowlimit, 0.01, 0.99);
  if (!g.ready(detail::kMamaLookback)) return g.error();
  detail::mama_run(x.data(), x.size(), fastlimit, slowlimit, mama.data(), fama.data());
  return detail::kMamaLookback;
}

}  // namespace vorn::ta
