// Moving averages. Running sums follow TA-Lib's add/subtract order exactly (the last bits depend
// on it); EMA-type recursions use e = fma(x − e, k, e) with k = 2 / (p + 1) and an SMA seed.
#include "ta/moving_average.h"

#include <algorithm>
#include <cmath>

#include "ta/internal.h"
#include "ta/mama.h"
#include "ta/moving_average_internal.h"

namespace vorn::ta {
namespace detail {
namespace {

void copy_run(const double* x, size_t n, double* out) { std::copy(x, x + n, out); }

// Two running quantities: the plain window sum and the weighted sum. Each row adds the entering
// value to the plain sum before subtracting the one that left, adds p·value to the weighted sum,
// reports, then subtracts the plain sum (every weight drops by one). Both sums are rebuilt from
// the window every 8p rows so that rounding drift stays bounded.
void wma_run(const double* x, size_t n, size_t p, double* out) {
  const double divider = static_cast<double>(p * (p + 1) / 2);
  const double weight = static_cast<double>(p);
  const size_t rebuild = 8 * p;
  double sub = 0.0, wsum = 0.0;
  for (size_t j = 1; j < p; ++j) {
    const double v = x[j - 1];
    sub += v;
    wsum += v * static_cast<double>(j);
  }
  double trail = 0.0;
  size_t count = 0;
  for (size_t t = p - 1; t < n; ++t) {
    if (++count == rebuild) {
      count = 0;
      sub = 0.0;
      wsum = 0.0;
      for (size_t i = 0; i < p; ++i) {
        const double v = x[t + 1 - p + i];
        sub += v;
        wsum += v * static_cast<double>(i + 1);
      }
    } else {
      const double v = x[t];
      sub += v;
      sub -= trail;
      wsum += v * weight;
    }
    trail = x[t - p + 1];
    out[t] = wsum / divider;
    wsum -= sub;
  }
}

// DEMA / TEMA: chained EMA stages, each seeded on the first p values of the stage before it.
VORN_TA_FMA_KERNEL void dema_run(const double* x, size_t n, size_t p, double* out) {
  if (p == 1) return copy_run(x, n, out);
  const double k = ema_k(p);
  EmaStage e1(p, k), e2(p, k);
  const size_t ready = 2 * (p - 1);
  for (size_t t = 0; t <= ready; ++t) {
    if (e1.push(x[t]) && e2.push(e1.value())) out[t] = 2.0 * e1.value() - e2.value();
  }
  for (size_t t = ready + 1; t < n; ++t) {
    e1.step(x[t]);
    e2.step(e1.value());
    out[t] = 2.0 * e1.value() - e2.value();
  }
}

VORN_TA_FMA_KERNEL void tema_run(const double* x, size_t n, size_t p, double* out) {
  if (p == 1) return copy_run(x, n, out);
  const double k = ema_k(p);
  EmaStage e1(p, k), e2(p, k), e3(p, k);
  const size_t ready = 3 * (p - 1);
  for (size_t t = 0; t <= ready; ++t) {
    if (e1.push(x[t]) && e2.push(e1.value()) && e3.push(e2.value())) {
      out[t] = e3.value() + (3.0 * e1.value() - 3.0 * e2.value());
    }
  }
  for (size_t t = ready + 1; t < n; ++t) {
    e1.step(x[t]);
    e2.step(e1.value());
    e3.step(e2.value());
    out[t] = e3.value() + (3.0 * e1.value() - 3.0 * e2.value());
  }
}

// SMA of an SMA kept as one running numerator over triangular weights; the result is the
// numerator times a precomputed reciprocal (not a division: that changes the last bit).
void trima_run(const double* x, size_t n, size_t p, double* out) {
  if (p == 1) return copy_run(x, n, out);
  const size_t half = p / 2;
  const bool odd = p % 2 == 1;
  const double factor = odd ? 1.0 / static_cast<double>((half + 1) * (half + 1))
                            : 1.0 / static_cast<double>(half * (half + 1));
  size_t first = 0;
  size_t middle = odd ? half : half - 1;
  size_t last = middle + half;

  double sub = 0.0, num = 0.0;
  for (size_t i = middle + 1; i-- > first;) {
    sub += x[i];
    num += sub;
  }
  double add = 0.0;
  for (size_t i = middle + 1; i <= last; ++i) {
    add += x[i];
    num += add;
  }
  double v = x[first++];
  out[last] = num * factor;
  ++middle;
  ++last;
  while (last < n) {
    num -= sub;
    sub -= v;
    v = x[middle++];
    sub += v;
    if (odd) {
      num += add;
      add -= v;
    } else {
      add -= v;
      num += add;
    }
    v = x[last];
    add += v;
    num += v;
    out[last++] = num * factor;
    v = x[first++];
  }
}

// Efficiency ratio |change| / volatility over p differences, scaled between the 2- and 30-period
// EMA constants and squared; volatility is a running sum (leaving difference removed first), so a
// monotonic window can leave it a hair below |change|: the ratio is then exactly 1.
VORN_TA_FMA_KERNEL void kama_run(const double* x, size_t n, size_t p, double* out) {
  if (p == 1) return copy_run(x, n, out);
  const double c_max = 2.0 / (30.0 + 1.0);
  const double c_diff = 2.0 / (2.0 + 1.0) - c_max;
  double vol = 0.0;
  for (size_t i = 0; i < p; ++i) vol += std::fabs(x[i] - x[i + 1]);
  double kama = x[p - 1];
  double trail = x[0];
  auto update = [&](double value, double change) {
    const double er = (vol <= std::fabs(change) || is_zero(vol)) ? 1.0 : std::fabs(change / vol);
    double sc = std::fma(er, c_diff, c_max);
    sc = sc * sc;
    kama = std::fma(value - kama, sc, kama);
  };
  update(x[p], x[p] - x[0]);
  out[p] = kama;
  for (size_t t = p + 1; t < n; ++t) {
    const size_t j = t - p;
    const double change = x[t] - x[j];
    vol -= std::fabs(trail - x[j]);
    vol += std::fabs(x[t] - x[t - 1]);
    trail = x[j];
    update(x[t], change);
    out[t] = kama;
  }
}

// Six EMAs in the form e = (1 − k)·e + k·x (one fused multiply-add), each seeded with the mean of
// the first p values of the stage before it; the output combines e3..e6 with Tillson's
// coefficients, also accumulated with fused multiply-adds.
VORN_TA_FMA_KERNEL void t3_run(const double* x, size_t n, size_t p, double vfactor, double* out) {
  if (p == 1) return copy_run(x, n, out);
  const double k = 2.0 / (static_cast<double>(p) + 1.0);
  const double one_minus_k = 1.0 - k;
  const double pd = static_cast<double>(p);
  double e[6];
  size_t today = 0;
  double s = x[today++];
  for (size_t i = 1; i < p; ++i) s += x[today++];
  e[0] = s / pd;
  for (int stage = 1; stage < 6; ++stage) {
    s = e[stage - 1];
    for (size_t i = 1; i < p; ++i) {
      double in = x[today++];
      for (int j = 0; j < stage; ++j) {
        e[j] = std::fma(one_minus_k, e[j], k * in);
        in = e[j];
      }
      s += e[stage - 1];
    }
    e[stage] = s / pd;
  }
  const double v = vfactor;
  const double v2 = v * v;
  const double c1 = -(v2 * v);
  const double c2 = 3.0 * (v2 - c1);
  const double c3 = std::fma(-6.0, v2, -3.0 * (v - c1));
  const double c4 = std::fma(3.0, v2, 1.0 + 3.0 * v - c1);
  auto value = [&] {
    return std::fma(c4, e[2], std::fma(c3, e[3], std::fma(c1, e[5], c2 * e[4])));
  };
  out[today - 1] = value();
  for (; today < n; ++today) {
    double in = x[today];
    for (int j = 0; j < 6; ++j) {
      e[j] = std::fma(one_minus_k, e[j], k * in);
      in = e[j];
    }
    out[today] = value();
  }
}

size_t t3_lookback(size_t p) { return 6 * (p - 1); }

}  // namespace

void sma_run(const double* x, size_t n, size_t p, double* out) {
  if (p == 1) return copy_run(x, n, out);
  const double pd = static_cast<double>(p);
  double sum = 0.0;
  for (size_t i = 0; i + 1 < p; ++i) sum += x[i];
  for (size_t t = p - 1; t < n; ++t) {
    sum += x[t];
    out[t] = sum / pd;
    sum -= x[t - p + 1];
  }
}

VORN_TA_FMA_KERNEL void ema_run(const double* x, size_t n, size_t p, double k, double* out) {
  if (p == 1) return copy_run(x, n, out);
  double sum = 0.0;
  for (size_t i = 0; i < p; ++i) sum += x[i];
  double e = sum / static_cast<double>(p);
  out[p - 1] = e;
  for (size_t t = p; t < n; ++t) {
    e = std::fma(x[t] - e, k, e);
    out[t] = e;
  }
}

size_t ma_lookback(size_t p, MaType type) {
  if (p == 1) return 0;
  switch (type) {
    case MaType::Sma:
    case MaType::Ema:
    case MaType::Wma:
    case MaType::Trima:
      return p - 1;
    case MaType::Dema:
      return 2 * (p - 1);
    case MaType::Tema:
      return 3 * (p - 1);
    case MaType::Kama:
      return p;
    case MaType::Mama:
      return kMamaLookback;
    case MaType::T3:
      return t3_lookback(p);
  }
  return p - 1;
}

void ma_run(const double* x, size_t n, size_t p, MaType type, double* out) {
  if (p == 1) return copy_run(x, n, out);
  switch (type) {
    case MaType::Sma:
      return sma_run(x, n, p, out);
    case MaType::Ema:
      return ema_run(x, n, p, ema_k(p), out);
    case MaType::Wma:
      return wma_run(x, n, p, out);
    case MaType::Dema:
      return dema_run(x, n, p, out);
    case MaType::Tema:
      return tema_run(x, n, p, out);
    case MaType::Trima:
      return trima_run(x, n, p, out);
    case MaType::Kama:
      return kama_run(x, n, p, out);
    case MaType::Mama:
      return mama_run(x, n, 0.5, 0.05, out, nullptr);
    case MaType::T3:
      return t3_run(x, n, p, 0.7, out);
  }
}

}  // namespace detail

namespace {

// The single-series averages share their checks: period 1..100000, series longer than the
// look-back.
template <class Run>
Begin run_single(Series x, uint64_t period, size_t lookback, Output out, Run run) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  if (!g.ready(lookback)) return g.error();
  if (period == 1) {
    std::copy(x.begin(), x.end(), out.begin());
  } else {
    run(x.data(), x.size(), static_cast<size_t>(period), out.data());
  }
  return lookback;
}

}  // namespace

Begin sma(Series x, uint64_t period, Output out) {
  return run_single(x, period, period - 1, out, detail::sma_run);
}

Begin ema(Series x, uint64_t period, Output out) {
  return run_single(x, period, period - 1, out, [](const double* v, size_t n, size_t p, double* o) {
    detail::ema_run(v, n, p, detail::ema_k(p), o);
  });
}

Begin wma(Series x, uint64_t period, Output out) {
  return run_single(x, period, period - 1, out, detail::wma_run);
}

Begin dema(Series x, uint64_t period, Output out) {
  return run_single(x, period, 2 * (period - 1), out, detail::dema_run);
}

Begin tema(Series x, uint64_t period, Output out) {
  return run_single(x, period, 3 * (period - 1), out, detail::tema_run);
}

Begin trima(Series x, uint64_t period, Output out) {
  return run_single(x, period, period - 1, out, detail::trima_run);
}

Begin kama(Series x, uint64_t period, Output out) {
  return run_single(x, period, period == 1 ? 0 : period, out, detail::kama_run);
}

Begin t3(Series x, uint64_t period, double vfactor, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  g.real("vfactor", vfactor, 0.0, 1.0);
  const size_t lookback = 6 * (period - 1);
  if (!g.ready(lookback)) return g.error();
  detail::t3_run(x.data(), x.size(), period, vfactor, out.data());
  return lookback;
}

Begin ma(Series x, uint64_t period, MaType type, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  g.ma_type("matype", type);
  const size_t lookback = detail::ma_lookback(period, type);
  if (!g.ready(lookback)) return g.error();
  detail::ma_run(x.data(), x.size(), period, type, out.data());
  return lookback;
}

}  // namespace vorn::ta
