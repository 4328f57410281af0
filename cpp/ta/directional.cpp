/*
 * Directional movement family, all built on one running state. Movement first seeds plain sums of
 * +DM, −DM and optionally TR over rows 1..p−1, then applies Wilder's sum-form smoothing on each
 * later row. plus_dm/minus_dm report the smoothed movement, plus_di/minus_di its ratio to smoothed
 * TR, dx the spread of the two DIs, and adx a running average of dx. Seeding must come before
 * stepping, and each function steps once per row in order.
 */
#include "ta/directional.h"

#include <cmath>

#include "ta/bar_moves.h"
#include "ta/internal.h"

namespace vorn::ta {
namespace {

// Sum-form Wilder smoothing; a zero term is not added.
inline double smooth(double prev, double today, double n) {
  // For example, n = 14, prev = 28 and today = 3 give 28 − 2 + 3 = 29, while a zero today leaves
  // 26.
  const double kept = prev - prev / n;
  return today != 0.0 ? kept + today : kept;
}

// Smoothed +DM, −DM and TR from row 1 on. close may be null when TR is not needed.
struct Movement {
  const double *high, *low, *close;
  double n;
  double plus = 0.0, minus = 0.0, tr = 0.0;

  void seed(size_t t) {
    const auto dm = detail::directional_move(high, low, t);
    // Only non-zero moves are added, mirroring smooth's skip of zero terms.
    if (dm.plus != 0.0) plus += dm.plus;
    if (dm.minus != 0.0) minus += dm.minus;
    if (close != nullptr) tr += detail::true_range(high, low, close, t);
  }
  void step(size_t t) {
    const auto dm = detail::directional_move(high, low, t);
    plus = smooth(plus, dm.plus, n);
    minus = smooth(minus, dm.minus, n);
    if (close != nullptr) tr = smooth(tr, detail::true_range(high, low, close, t), n);
  }
  // DX of the current sums, or false when TR or the DI sum is within 1e-14 of zero.
  bool dx(double &out) const {
    if (detail::is_zero(tr)) return false;
    const double mdi = 100.0 * (minus / tr);
    const double pdi = 100.0 * (plus / tr);
    const double sum = mdi + pdi;
    if (detail::is_zero(sum)) return false;
    out = 100.0 * (std::fabs(mdi - pdi) / sum);
    return true;
  }
};

template <bool kPlus>
Begin dm_smoothed(Series high, Series low, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}}, {out});
  g.period("timeperiod", period, 1);
  // Period 1 has look-back 1, not 0, because row 0 has no previous bar to measure a move against.
  const size_t lookback = period == 1 ? 1 : period - 1;
  if (!g.ready(lookback)) return g.error();
  const size_t n = high.size();
  if (period == 1) {
    for (size_t t = 1; t < n; ++t) {
      const auto dm = detail::directional_move(high.data(), low.data(), t);
      out[t] = kPlus ? dm.plus : dm.minus;
    }
    return lookback;
  }
  Movement mv{high.data(), low.data(), nullptr, static_cast<double>(period)};
  for (size_t t = 1; t < period; ++t) mv.seed(t);
  // The seeded sum of rows 1..p−1 is itself the first output at row p − 1; for example, p = 3
  // writes out[2] = dm(1) + dm(2).
  out[lookback] = kPlus ? mv.plus : mv.minus;
  for (size_t t = period; t < n; ++t) {
    mv.step(t);
    out[t] = kPlus ? mv.plus : mv.minus;
  }
  return lookback;
}

template <bool kPlus>
Begin di(Series high, Series low, Series close, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period;
  if (!g.ready(lookback)) return g.error();
  const size_t n = high.size();
  const double *h = high.data(), *l = low.data(), *c = close.data();
  if (period == 1) {
    for (size_t t = 1; t < n; ++t) {
      const auto dm = detail::directional_move(h, l, t);
      const double move = kPlus ? dm.plus : dm.minus;
      const double tr = detail::true_range(h, l, c, t);
      // With period 1 there is no smoothing and no ×100 scaling, only the raw ratio of the move to
      // the bar's true range; longer periods scale the smoothed ratio to percent.
      out[t] = (move > 0.0 && !detail::is_zero(tr)) ? move / tr : 0.0;
    }
    return lookback;
  }
  Movement mv{h, l, c, static_cast<double>(period)};
  for (size_t t = 1; t < period; ++t) mv.seed(t);
  for (size_t t = period; t < n; ++t) {
    mv.step(t);
    const double move = kPlus ? mv.plus : mv.minus;
    out[t] = detail::is_zero(mv.tr) ? 0.0 : 100.0 * (move / mv.tr);
  }
  return lookback;
}

}  // namespace

Begin plus_dm(Series high, Series low, uint64_t period, Output out) {
  return dm_smoothed<true>(high, low, period, out);
}
Begin minus_dm(Series high, Series low, uint64_t period, Output out) {
  return dm_smoothed<false>(high, low, period, out);
}
Begin plus_di(Series high, Series low, Series close, uint64_t period, Output out) {
  return di<true>(high, low, close, period, out);
}
Begin minus_di(Series high, Series low, Series close, uint64_t period, Output out) {
  return di<false>(high, low, close, period, out);
}

Begin dx(Series high, Series low, Series close, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {out});
  g.period("timeperiod", period, 2);
  if (!g.ready(period)) return g.error();
  Movement mv{high.data(), low.data(), close.data(), static_cast<double>(period)};
  for (size_t t = 1; t < period; ++t) mv.seed(t);
  double last = 0.0;
  for (size_t t = period; t < high.size(); ++t) {
    mv.step(t);
    // When dx() reports a degenerate row, last keeps the previous row's DX (0.0 before any), so
    // such rows repeat the last value.
    mv.dx(last);
    out[t] = last;
  }
  // The look-back is p: the first DX comes after p − 1 seeded movement bars plus one smoothing
  // step.
  return size_t{period};
}

// Seed: the mean of the first p DX values (a degenerate one counts as 0, the divisor stays p);
// then adx = (adx · (p − 1) + dx) / p, skipping degenerate rows.
Begin adx(Series high, Series low, Series close, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {out});
  g.period("timeperiod", period, 2);
  // p rows reach the first DX at row p, then p DX values through row 2p − 1 form the seed, so p =
  // 14 first reports row 27.
  const size_t lookback = 2 * period - 1;
  if (!g.ready(lookback)) return g.error();
  const double pd = static_cast<double>(period);
  const double pm1 = static_cast<double>(period - 1);
  Movement mv{high.data(), low.data(), close.data(), pd};
  for (size_t t = 1; t < period; ++t) mv.seed(t);
  double sum = 0.0, value = 0.0;
  for (size_t t = period; t <= lookback; ++t) {
    mv.step(t);
    if (mv.dx(value)) sum += value;
  }
  double average = sum / pd;
  out[lookback] = average;
  for (size_t t = lookback + 1; t < high.size(); ++t) {
    mv.step(t);
    // For example, p = 14, average 20 and dx 34 give (20·13 + 34) / 14 = 21.
    if (mv.dx(value)) average = ((average * pm1) + value) / pd;
    out[t] = average;
  }
  return lookback;
}

}  // namespace vorn::ta
