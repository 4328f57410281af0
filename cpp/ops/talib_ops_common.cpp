/*
 * Reads TA-Lib operator arguments and builds operators. make_operator rejects string arguments and
 * too few expressions when the operator is built. TaOperator::evaluate checks the evaluated values
 * again, takes the first `needed` values as series and the rest as parameters, and runs the kernel
 * on an Args over them. finish turns a library status into a value or an evaluation error.
 */
#include <cmath>
#include <limits>
#include <memory>

#include "ops/talib_ops_internal.h"

namespace vorn::ops::talib {
namespace {

struct InputInfo {
  size_t count;
  const char* names;
};

// The trailing return is reached only for an enum value outside the listed cases.
InputInfo info(Inputs inputs) {
  switch (inputs) {
    case Inputs::X:
      return {1, "$x"};
    case Inputs::XY:
      return {2, "$x, $y"};
    case Inputs::CloseVol:
      return {2, "$close, $vol"};
    case Inputs::Hlcv:
      return {4, "$high, $low, $close, $vol"};
    case Inputs::Ohlc:
      return {4, "$open, $high, $low, $close"};
    case Inputs::Hlc:
      return {3, "$high, $low, $close"};
    case Inputs::Hl:
      return {2, "$high, $low"};
  }
  return {1, "$x"};
}

// Example message for Hlc given two series: "missing series input: expects 3 ($high, $low,
// $close), got 2".
FactorError missing_series(std::string_view name, Inputs inputs, size_t given) {
  const InputInfo in = info(inputs);
  return FactorError::argument(std::string(name), "missing series input: expects " +
                                                      std::to_string(in.count) + " (" + in.names +
                                                      "), got " + std::to_string(given));
}

}  // namespace

Args::Args(std::span<const eval::Value> inputs, size_t series_count)
    : params_(inputs.subspan(series_count)) {
  series_.reserve(series_count);
  for (size_t i = 0; i < series_count; ++i) series_.push_back(eval::to_float_buffer(inputs[i]));
}

const eval::Value* Args::param(size_t i) const {
  // A present but zero-length value counts as absent, so the caller's default applies.
  if (i >= params_.size() || params_[i].size() == 0) return nullptr;
  return &params_[i];
}

// Examples: 14.9 → 14; 0.5 → 0; −3 and NaN → 0, not the fallback; 1e30 → UINT64_MAX. A 0 period is
// left for the library to reject.
uint64_t Args::period(size_t i, uint64_t fallback) const {
  const eval::Value* v = param(i);
  if (v == nullptr) return fallback;
  const double x = v->at(0);
  if (!(x > 0.0)) return 0;                          // NaN and negatives
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  if (x >= kLimit) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

// No conversion or range check; NaN and infinities are returned as given.
double Args::real(size_t i, double fallback) const {
  const eval::Value* v = param(i);
  return v == nullptr ? fallback : v->at(0);
}

// Examples: 2.7 → 2; −2.7 → −2; 3e9 → INT32_MAX; −3e9 → INT32_MIN.
int32_t Args::int32(size_t i, int32_t fallback) const {
  const eval::Value* v = param(i);
  if (v == nullptr) return fallback;
  const double x = v->at(0);
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

Result<eval::Value> TaOperator::evaluate(const expr::EvalEnv&,
                                         std::span<const eval::Value> inputs) const {
  // Only the series count is checked here. Missing parameters fall back to defaults inside the
  // kernel.
  const size_t needed = info(inputs_).count;
  if (inputs.size() < needed) return missing_series(name_, inputs_, inputs.size());
  return kernel_(Args(inputs, needed));
}

Result<expr::OperatorPtr> make_operator(std::string_view name, std::span<const expr::OpArg> args,
                                        Kernel kernel, Inputs inputs) {
  size_t expressions = 0;
  for (const expr::OpArg& a : args) {
    if (a.is_string) {
      return FactorError::argument(std::string(name), "argument at position " +
                                                          std::to_string(a.position) +
                                                          " must be an expression, not a string");
    }
    ++expressions;
  }
  // Every non-string argument counts. Those beyond the series count become parameters at
  // evaluation.
  if (expressions < info(inputs).count) return missing_series(name, inputs, expressions);
  return expr::OperatorPtr(std::make_shared<const TaOperator>(std::string(name), kernel, inputs));
}

// On failure the computed buffer is discarded and only the message is kept.
Result<eval::Value> finish(const char* function, const ta::Begin& begin, std::vector<double> out) {
  if (!begin.ok()) {
    return FactorError::eval(std::string("TALib ") + function + " error: " + begin.error().message);
  }
  return eval::Value::array(std::move(out));
}

}  // namespace vorn::ops::talib
