// Shared pieces of the TA-Lib operators: argument reading, the operator object and its factory,
// and the conversion of library results into values and errors.
//
// Arguments arrive as the values of the call's expression arguments: first the series (turned
// into float buffers, booleans as 1.0 / 0.0, shared when already float arrays), then the
// parameters, each read from the first element of its value. An absent parameter, or one whose
// value has no element, takes the operator's default.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "eval/value.h"
#include "expr/operator.h"
#include "ta/common.h"

namespace vorn::ops::talib {

class Args {
 public:
  Args(std::span<const eval::Value> inputs, size_t series_count);

  // Rows of the first series: the length of the result.
  size_t rows() const { return series_[0]->size(); }
  ta::Series series(size_t i) const { return *series_[i]; }
  std::span<const eval::FloatBuf> buffers() const { return series_; }

  // Parameter i (counted after the series). Periods: truncation toward zero into uint64, NaN and
  // negatives give 0, values beyond the range saturate.
  uint64_t period(size_t i, uint64_t fallback) const;
  double real(size_t i, double fallback) const;
  // Truncation toward zero into int32, saturating; NaN gives 0.
  int32_t int32(size_t i, int32_t fallback) const;

 private:
  const eval::Value* param(size_t i) const;
  std::span<const eval::Value> params_;
  std::vector<eval::FloatBuf> series_;
};

// The series an operator takes, for its argument check and message.
enum class Inputs { X, XY, CloseVol, Hlcv, Ohlc, Hlc, Hl };

using Kernel = Result<eval::Value> (*)(const Args&);

// A stateless operator object: checks the series count and runs its kernel.
class TaOperator final : public expr::Operator {
 public:
  TaOperator(std::string name, Kernel kernel, Inputs inputs)
      : name_(std::move(name)), kernel_(kernel), inputs_(inputs) {}
  Result<eval::Value> evaluate(const expr::EvalEnv& env,
                               std::span<const eval::Value> inputs) const override;

 private:
  std::string name_;
  Kernel kernel_;
  Inputs inputs_;
};

// Fails with an argument error when a string argument is given or a series is missing.
Result<expr::OperatorPtr> make_operator(std::string_view name, std::span<const expr::OpArg> args,
                                        Kernel kernel, Inputs inputs);

template <Kernel kKernel, Inputs kInputs>
Result<expr::OperatorPtr> factory(std::string_view name, std::span<const expr::OpArg> args) {
  return make_operator(name, args, kKernel, kInputs);
}

// A library call's output as a value, or the evaluation error "TALib {function} error: {text}".
Result<eval::Value> finish(const char* function, const ta::Begin& begin, std::vector<double> out);

// Runs `call(out)` on a fresh output of `rows` values.
template <class Call>
Result<eval::Value> single(const char* function, size_t rows, Call call) {
  std::vector<double> out(rows);
  ta::Begin begin = call(ta::Output(out));
  return finish(function, begin, std::move(out));
}

// The kernels, by family (defined in talib_ops_*.cpp).
#define VORN_TALIB_KERNEL(name) Result<eval::Value> name(const Args& args)
// Single series.
VORN_TALIB_KERNEL(mom);
VORN_TALIB_KERNEL(roc);
VORN_TALIB_KERNEL(rocp);
VORN_TALIB_KERNEL(rocr);
VORN_TALIB_KERNEL(rsi);
VORN_TALIB_KERNEL(cmo);
VORN_TALIB_KERNEL(trix);
VORN_TALIB_KERNEL(apo);
VORN_TALIB_KERNEL(ppo);
VORN_TALIB_KERNEL(dema);
VORN_TALIB_KERNEL(tema);
VORN_TALIB_KERNEL(trima);
VORN_TALIB_KERNEL(kama);
VORN_TALIB_KERNEL(wma);
VORN_TALIB_KERNEL(midpoint);
VORN_TALIB_KERNEL(linearreg);
VORN_TALIB_KERNEL(linearreg_slope);
VORN_TALIB_KERNEL(linearreg_intercept);
VORN_TALIB_KERNEL(linearreg_angle);
VORN_TALIB_KERNEL(tsf);
// Price bars and volume.
VORN_TALIB_KERNEL(correl);
VORN_TALIB_KERNEL(obv);
VORN_TALIB_KERNEL(ad);
VORN_TALIB_KERNEL(adosc);
VORN_TALIB_KERNEL(mfi);
VORN_TALIB_KERNEL(bop);
VORN_TALIB_KERNEL(trange);
VORN_TALIB_KERNEL(atr);
VORN_TALIB_KERNEL(dx);
VORN_TALIB_KERNEL(adx);
VORN_TALIB_KERNEL(plus_di);
VORN_TALIB_KERNEL(minus_di);
VORN_TALIB_KERNEL(cci);
VORN_TALIB_KERNEL(plus_dm);
VORN_TALIB_KERNEL(minus_dm);
VORN_TALIB_KERNEL(midprice);
VORN_TALIB_KERNEL(aroonosc);
VORN_TALIB_KERNEL(sar);
VORN_TALIB_KERNEL(sarext);
// Cached multi-output indicators.
VORN_TALIB_KERNEL(mama);
VORN_TALIB_KERNEL(fama);
VORN_TALIB_KERNEL(macd);
VORN_TALIB_KERNEL(macd_signal);
VORN_TALIB_KERNEL(macd_hist);
VORN_TALIB_KERNEL(bb_upper);
VORN_TALIB_KERNEL(bb_middle);
VORN_TALIB_KERNEL(bb_lower);
VORN_TALIB_KERNEL(stoch_k);
VORN_TALIB_KERNEL(stoch_d);
VORN_TALIB_KERNEL(aroon_up);
VORN_TALIB_KERNEL(aroon_down);
// Operators with rules of their own (no errors).
VORN_TALIB_KERNEL(std_dev);
VORN_TALIB_KERNEL(ta_var);
VORN_TALIB_KERNEL(beta);
#undef VORN_TALIB_KERNEL

}  // namespace vorn::ops::talib
