/*
 * Validates an indicator's arguments before it computes. The constructor checks that every input
 * is present and that the inputs and outputs share one length; each later check records a failure
 * through fail(). Only the first failure is kept, and every check returns at once after one, so
 * error() reports the earliest problem. ready() is the last step: it turns the recorded state into
 * a yes or no and writes NaN into each kept output's look-back rows.
 */
#include "ta/internal.h"

#include <string>

#include "core/number_text.h"

namespace vorn::ta::detail {

Guard::Guard(std::initializer_list<NamedSeries> inputs, std::initializer_list<Output> outputs) {
  bool first = true;
  for (const NamedSeries& in : inputs) {
    if (in.values.data() == nullptr) {
      fail(ErrorKind::MissingInput, std::string("missing required input: ") + in.name);
      return;
    }
    // The first input's length sets n_; with no inputs n_ stays 0.
    if (first) {
      n_ = in.values.size();
      first = false;
    } else if (in.values.size() != n_) {
      fail(ErrorKind::LengthMismatch, "input length mismatch: expected " + std::to_string(n_) +
                                          ", got " + std::to_string(in.values.size()));
      return;
    }
  }
  for (Output out : outputs) {
    if (out.size() != n_) {
      fail(ErrorKind::LengthMismatch, "input length mismatch: expected " + std::to_string(n_) +
                                          ", got " + std::to_string(out.size()));
      return;
    }
    // Only the first three outputs are kept for ready()'s NaN fill; any further output is still
    // length-checked.
    if (output_count_ < outputs_.size()) outputs_[output_count_++] = out;
  }
}

void Guard::fail(ErrorKind kind, std::string message) {
  // A later failure never overwrites the first one.
  if (!error_) error_ = Error{kind, std::move(message)};
}

void Guard::period(const char* name, uint64_t value, uint64_t min, uint64_t max) {
  if (error_) return;
  if (value < min) {
    fail(ErrorKind::InvalidParameter, std::string("invalid parameter: ") + name + " = " +
                                          std::to_string(value) +
                                          " (must be >= " + std::to_string(min) + ")");
  } else if (value > max) {
    fail(ErrorKind::InvalidParameter, std::string("invalid parameter: ") + name + " = " +
                                          std::to_string(value) +
                                          " (must be <= " + std::to_string(max) + ")");
  }
}

void Guard::real(const char* name, double value, double lo, double hi) {
  if (error_) return;
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused.
  if (!(lo <= value && value <= hi)) {
    fail(ErrorKind::InvalidParameter, std::string("invalid parameter: ") + name + " = " +
                                          format_number(value) + " (must be in [" +
                                          format_number(lo) + ", " + format_number(hi) + "])");
  }
}

void Guard::ma_type(const char* name, MaType type) {
  if (error_) return;
  auto code = static_cast<int32_t>(type);
  // Codes 0 through 8 inclusive pass.
  if (code < 0 || code > 8) {
    fail(ErrorKind::InvalidParameter, std::string("invalid parameter: ") + name + " = " +
                                          std::to_string(code) + " (must be in [0, 8])");
  }
}

bool Guard::ready(size_t lookback) {
  if (error_) return false;
  // The series must be strictly longer than the look-back: lookback 13 needs at least 14 rows.
  if (n_ <= lookback) {
    // lookback + 1 cannot wrap: a look-back that large has failed a period check already.
    fail(ErrorKind::InputTooShort, "input data too short: need at least " +
                                       std::to_string(lookback + 1) + " elements, got " +
                                       std::to_string(n_));
    return false;
  }
  for (size_t k = 0; k < output_count_; ++k) {
    // Only rows [0, lookback) are written; the indicator fills the rest.
    for (size_t row = 0; row < lookback; ++row) outputs_[k][row] = kNaN;
  }
  return true;
}

}  // namespace vorn::ta::detail
