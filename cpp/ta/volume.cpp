#include "ta/volume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ta/internal.h"

namespace vorn::ta {
namespace {

// One step of the AD line; a bar without a positive range adds nothing.
inline double ad_step(double ad, double h, double l, double c, double v) {
  const double range = h - l;
  if (range > 0.0) ad += ((c - l) - (h - c)) / range * v;
  return ad;
}

// The EMAs use the form e = fma(1 − k, e, k·ad), not EMA's fma(x − e, k, e).
VORN_TA_FMA_KERNEL void adosc_run(const double* h, const double* l, const double* c,
                                  const double* v, size_t n, size_t fast, size_t slow,
                                  double* out) {
  const size_t lookback = std::max(fast, slow) - 1;
  const double kf = 2.0 / (static_cast<double>(fast) + 1.0);
  const double ks = 2.0 / (static_cast<double>(slow) + 1.0);
  const double one_minus_kf = 1.0 - kf;
  const double one_minus_ks = 1.0 - ks;
  double total = ad_step(0.0, h[0], l[0], c[0], v[0]);
  double ef = total, es = total;
  for (size_t t = 1; t < n; ++t) {
    total = ad_step(total, h[t], l[t], c[t], v[t]);
    ef = std::fma(one_minus_kf, ef, kf * total);
    es = std::fma(one_minus_ks, es, ks * total);
    if (t >= lookback) out[t] = ef - es;
  }
}

}  // namespace

Begin obv(Series price, Series volume, Output out) {
  detail::Guard g({{"real", price}, {"volume", volume}}, {out});
  if (!g.ready(0)) return g.error();
  double total = volume[0];
  double prev = price[0];
  for (size_t t = 0; t < price.size(); ++t) {
    const double p = price[t];
    if (p > prev) {
      total += volume[t];
    } else if (p < prev) {
      total -= volume[t];
    }
    out[t] = total;
    prev = p;
  }
  return size_t{0};
}

Begin ad(Series high, Series low, Series close, Series volume, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}, {"volume", volume}}, {out});
  if (!g.ready(0)) return g.error();
  double total = 0.0;
  for (size_t t = 0; t < high.size(); ++t) {
    total = ad_step(total, high[t], low[t], close[t], volume[t]);
    out[t] = total;
  }
  return size_t{0};
}

Begin adosc(Series high, Series low, Series close, Series volume, uint64_t fast, uint64_t slow,
            Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}, {"volume", volume}}, {out});
  g.period("fastperiod", fast, 2);
  g.period("slowperiod", slow, 2);
  const size_t lookback = std::max(fast, slow) - 1;
  if (!g.ready(lookback)) return g.error();
  adosc_run(high.data(), low.data(), close.data(), volume.data(), high.size(), fast, slow,
            out.data());
  return lookback;
}

// Positive and negative flows of the last p rows kept in a ring; the leaving pair is subtracted
// before the entering one is added.
Begin mfi(Series high, Series low, Series close, Series volume, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}, {"volume", volume}}, {out});
  g.period("timeperiod", period, 2);
  if (!g.ready(period)) return g.error();
  const size_t p = period;
  struct Flow {
    double pos, neg;
  };
  std::vector<Flow> ring(p);
  size_t slot = 0;
  double pos = 0.0, neg = 0.0;
  double prev = (high[0] + low[0] + close[0]) / 3.0;
  auto classify = [&](size_t t) {
    const double tp = (high[t] + low[t] + close[t]) / 3.0;
    const double d = tp - prev;
    prev = tp;
    const double flow = tp * volume[t];
    Flow f{0.0, 0.0};
    if (d < 0) {
      f.neg = flow;
      neg += flow;
    } else if (d > 0) {
      f.pos = flow;
      pos += flow;
    }
    ring[slot] = f;
    slot = slot + 1 == p ? 0 : slot + 1;
  };
  // The running sums leave rounding residue once a flow has left (a pure up-run can give
  // 100.00000000000003); the index is kept within its range [0, 100].
  auto value = [&] {
    const double total = pos + neg;
    return total < 1.0 ? 0.0 : std::clamp(100.0 * (pos / total), 0.0, 100.0);
  };
  for (size_t t = 1; t <= p; ++t) classify(t);
  out[p] = value();
  for (size_t t = p + 1; t < high.size(); ++t) {
    pos -= ring[slot].pos;
    neg -= ring[slot].neg;
    classify(t);
    out[t] = value();
  }
  return size_t{period};
}

}  // namespace vorn::ta
