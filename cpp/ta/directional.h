// Wilder's directional movement family. +DM, −DM and the true range are smoothed in sum form
// (s = s − s / p + today, seeded with the plain sum of rows 1..p − 1), so they sit on the scale of
// p times an average.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// Smoothed +DM / −DM; period 1..100000 (1: the one-bar move), look-back p − 1 (1 for p = 1).
Begin plus_dm(Series high, Series low, uint64_t period, Output out);
Begin minus_dm(Series high, Series low, uint64_t period, Output out);
// 100 · smoothed ±DM / smoothed TR, 0.0 where TR is within 1e-14 of zero (period 1: the one-bar
// ratio, without the factor 100). Period 1..100000, look-back p (1 for p = 1).
Begin plus_di(Series high, Series low, Series close, uint64_t period, Output out);
Begin minus_di(Series high, Series low, Series close, uint64_t period, Output out);
// 100 · |−DI − +DI| / (−DI + +DI); a degenerate row repeats the previous value (0.0 at first).
// Period 2..100000, look-back p.
Begin dx(Series high, Series low, Series close, uint64_t period, Output out);
// Wilder average of DX over p rows; period 2..100000, look-back 2p − 1.
Begin adx(Series high, Series low, Series close, uint64_t period, Output out);

}  // namespace vorn::ta
