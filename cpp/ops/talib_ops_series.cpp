// One-series TA-Lib operators: momentum, moving averages, regression.
#include "ops/talib_ops_internal.h"
#include "ta/ta.h"

namespace vorn::ops::talib {
namespace {

using PeriodFn = ta::Begin (*)(ta::Series, uint64_t, ta::Output);

// An indicator of one series and one period.
Result<eval::Value> periodic(const Args& args, const char* function, PeriodFn fn,
                             uint64_t fallback) {
  // The period is parameter 0 after the single series, and each kernel passes its own default.
  const uint64_t period = args.period(0, fallback);
  return single(function, args.rows(),
                [&](ta::Output out) { return fn(args.series(0), period, out); });
}

}  // namespace

// Defaults: 10 for MOM and the ROC family, 14 for RSI, CMO, MIDPOINT and the regression group, 30
// for TRIX and the moving averages.
Result<eval::Value> mom(const Args& a) { return periodic(a, "MOM", ta::mom, 10); }
Result<eval::Value> roc(const Args& a) { return periodic(a, "ROC", ta::roc, 10); }
Result<eval::Value> rocp(const Args& a) { return periodic(a, "ROCP", ta::rocp, 10); }
Result<eval::Value> rocr(const Args& a) { return periodic(a, "ROCR", ta::rocr, 10); }
Result<eval::Value> rsi(const Args& a) { return periodic(a, "RSI", ta::rsi, 14); }
Result<eval::Value> cmo(const Args& a) { return periodic(a, "CMO", ta::cmo, 14); }
Result<eval::Value> trix(const Args& a) { return periodic(a, "TRIX", ta::trix, 30); }
Result<eval::Value> dema(const Args& a) { return periodic(a, "DEMA", ta::dema, 30); }
Result<eval::Value> tema(const Args& a) { return periodic(a, "TEMA", ta::tema, 30); }
Result<eval::Value> trima(const Args& a) { return periodic(a, "TRIMA", ta::trima, 30); }
Result<eval::Value> kama(const Args& a) { return periodic(a, "KAMA", ta::kama, 30); }
Result<eval::Value> wma(const Args& a) { return periodic(a, "WMA", ta::wma, 30); }
Result<eval::Value> midpoint(const Args& a) { return periodic(a, "MIDPOINT", ta::midpoint, 14); }
Result<eval::Value> linearreg(const Args& a) { return periodic(a, "LINEARREG", ta::linearreg, 14); }
Result<eval::Value> linearreg_slope(const Args& a) {
  return periodic(a, "LINEARREG_SLOPE", ta::linearreg_slope, 14);
}
Result<eval::Value> linearreg_intercept(const Args& a) {
  return periodic(a, "LINEARREG_INTERCEPT", ta::linearreg_intercept, 14);
}
Result<eval::Value> linearreg_angle(const Args& a) {
  return periodic(a, "LINEARREG_ANGLE", ta::linearreg_angle, 14);
}
Result<eval::Value> tsf(const Args& a) { return periodic(a, "TSF", ta::tsf, 14); }

// APO and PPO on simple moving averages; the library puts the smaller period first.
Result<eval::Value> apo(const Args& a) {
  // Periods are passed in argument order and never swapped here, whichever is larger.
  const uint64_t fast = a.period(0, 12), slow = a.period(1, 26);
  return single("APO", a.rows(), [&](ta::Output out) {
    // The moving-average type is fixed to SMA; no argument selects it.
    return ta::apo(a.series(0), fast, slow, ta::MaType::Sma, out);
  });
}

Result<eval::Value> ppo(const Args& a) {
  // Same parameter reading and fixed SMA as APO, so the two share defaults of 12 and 26.
  const uint64_t fast = a.period(0, 12), slow = a.period(1, 26);
  return single("PPO", a.rows(), [&](ta::Output out) {
    return ta::ppo(a.series(0), fast, slow, ta::MaType::Sma, out);
  });
}

// Two series with a default period of 30. The result length comes from series 0 alone.
Result<eval::Value> correl(const Args& a) {
  const uint64_t period = a.period(0, 30);
  return single("CORREL", a.rows(),
                [&](ta::Output out) { return ta::correl(a.series(0), a.series(1), period, out); });
}

}  // namespace vorn::ops::talib
