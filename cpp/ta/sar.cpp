/*
 * Computes Wilder's parabolic stop and reverse for SAR and SAREXT through one state machine over
 * high and low. The wrappers validate parameters, lower each acceleration to its cap and build an
 * Accel per direction; sar uses the same Accel for both sides. run_sar keeps the position, the
 * current stop, the extreme point and one factor per side. Each row's output is written before the
 * stop is advanced for the next row.
 */
#include "ta/sar.h"

#include <cmath>

#include "ta/bar_moves.h"
#include "ta/internal.h"

namespace vorn::ta {
namespace {

// init is the factor after a start or reversal, step is added on each new extreme, and max caps
// the sum.
struct Accel {
  double init, step, max;
};

// One engine for SAR and SAREXT. While long the stop trails below the lows and is never above the
// two latest lows; while short it trails above the highs. af restarts at `init` on each reversal
// and grows by `step` (capped at `max`) with every new extreme.
VORN_TA_FMA_KERNEL void run_sar(const double* high, const double* low, size_t n, double start_value,
                                double offset, Accel lng, Accel sht, bool negate_short,
                                double* out) {
  bool is_long;
  double sar, ep;
  // A zero start_value picks short only when directional_move reports a positive minus move at row
  // 1; otherwise it picks long, starting from low[0].
  if (start_value == 0.0) {
    is_long = !(detail::directional_move(high, low, 1).minus > 0.0);
    sar = is_long ? low[0] : high[0];
  } else {
    is_long = start_value > 0.0;
    sar = std::fabs(start_value);
  }
  // The previous high and low also start at row 1, so at t = 1 the clamps compare against that row
  // itself.
  ep = is_long ? high[1] : low[1];
  double af_long = lng.init, af_short = sht.init;
  double new_high = high[1], new_low = low[1];

  for (size_t t = 1; t < n; ++t) {
    const double prev_high = new_high, prev_low = new_low;
    new_high = high[t];
    new_low = low[t];
    if (is_long) {
      if (new_low <= sar) {
        is_long = false;
        // On reversal from long, the short stop starts at the long extreme point, raised to at
        // least the two latest highs, then pushed up by the offset.
        sar = ep;
        if (sar < prev_high) sar = prev_high;
        if (sar < new_high) sar = new_high;
        if (offset != 0.0) sar += sar * offset;
        out[t] = negate_short ? 0.0 - sar : sar;
        af_short = sht.init;
        ep = new_low;
        // The next row's stop is advanced at once with the reset factor and kept at or above both
        // latest highs.
        sar = std::fma(af_short, ep - sar, sar);
        if (sar < prev_high) sar = prev_high;
        if (sar < new_high) sar = new_high;
      } else {
        out[t] = sar;
        if (new_high > ep) {
          ep = new_high;
          // With init and step 0.02 and max 0.2, the factor reaches 0.2 after nine new highs and
          // stays there.
          af_long += lng.step;
          if (af_long > lng.max) af_long = lng.max;
        }
        sar = std::fma(af_long, ep - sar, sar);
        // Clamping after the step keeps the long stop at or below both of the two latest lows.
        if (sar > prev_low) sar = prev_low;
        if (sar > new_low) sar = new_low;
      }
    } else {
      if (new_high >= sar) {
        is_long = true;
        sar = ep;
        if (sar > prev_low) sar = prev_low;
        if (sar > new_low) sar = new_low;
        if (offset != 0.0) sar -= sar * offset;
        out[t] = sar;
        af_long = lng.init;
        ep = new_high;
        sar = std::fma(af_long, ep - sar, sar);
        if (sar > prev_low) sar = prev_low;
        if (sar > new_low) sar = new_low;
      } else {
        // Written before the update, so row t shows the stop computed at the end of row t − 1.
        out[t] = negate_short ? 0.0 - sar : sar;
        if (new_low < ep) {
          ep = new_low;
          af_short += sht.step;
          if (af_short > sht.max) af_short = sht.max;
        }
        sar = std::fma(af_short, ep - sar, sar);
        if (sar < prev_high) sar = prev_high;
        if (sar < new_high) sar = new_high;
      }
    }
  }
}

}  // namespace

Begin sar(Series high, Series low, double acceleration, double maximum, Output out) {
  detail::Guard g({{"high", high}, {"low", low}}, {out});
  g.real("acceleration", acceleration, 0.0, detail::kRealMax);
  g.real("maximum", maximum, 0.0, detail::kRealMax);
  if (!g.ready(1)) return g.error();
  // Lowered rather than rejected, so the factor never starts above the cap.
  if (acceleration > maximum) acceleration = maximum;
  const Accel a{acceleration, acceleration, maximum};
  // A start of 0 and an offset of 0 switch off the SAREXT-only behaviour; false keeps short values
  // positive.
  run_sar(high.data(), low.data(), high.size(), 0.0, 0.0, a, a, false, out.data());
  return size_t{1};
}

Begin sarext(Series high, Series low, const SarExtParams& params, Output out) {
  detail::Guard g({{"high", high}, {"low", low}}, {out});
  g.real("startvalue", params.start_value, -detail::kRealMax, detail::kRealMax);
  g.real("offsetonreverse", params.offset_on_reverse, 0.0, detail::kRealMax);
  g.real("accelerationinitlong", params.acceleration_init_long, 0.0, detail::kRealMax);
  g.real("accelerationlong", params.acceleration_long, 0.0, detail::kRealMax);
  g.real("accelerationmaxlong", params.acceleration_max_long, 0.0, detail::kRealMax);
  g.real("accelerationinitshort", params.acceleration_init_short, 0.0, detail::kRealMax);
  g.real("accelerationshort", params.acceleration_short, 0.0, detail::kRealMax);
  g.real("accelerationmaxshort", params.acceleration_max_short, 0.0, detail::kRealMax);
  if (!g.ready(1)) return g.error();
  Accel lng{params.acceleration_init_long, params.acceleration_long, params.acceleration_max_long};
  Accel sht{params.acceleration_init_short, params.acceleration_short,
            params.acceleration_max_short};
  // Each side's init and step are lowered to that side's max independently.
  for (Accel* a : {&lng, &sht}) {
    if (a->init > a->max) a->init = a->max;
    if (a->step > a->max) a->step = a->max;
  }
  run_sar(high.data(), low.data(), high.size(), params.start_value, params.offset_on_reverse, lng,
          sht, true, out.data());
  return size_t{1};
}

}  // namespace vorn::ta
