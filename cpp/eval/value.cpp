/*
 * Gives Values checked element access with a formatted out-of-bounds error, and converts any Value
 * kind to plain floats, either as a fresh vector or as a shared read-only buffer that reuses an
 * Array's storage without copying.
 */
#include "eval/value.h"

#include <string>

namespace vorn::eval {

FactorError index_error(const Value& v, size_t i) {
  const char* what = "scalar";
  switch (v.kind()) {
    case Value::Kind::Scalar:
      what = "scalar";
      break;
    case Value::Kind::Array:
      what = "array";
      break;
    case Value::Kind::BoolScalar:
      what = "bool scalar";
      break;
    case Value::Kind::BoolArray:
      what = "bool array";
      break;
  }
  return FactorError::eval("index " + std::to_string(i) + " out of bounds for " + what +
                           " of length " + std::to_string(v.size()));
}

Result<double> value_at(const Value& v, size_t i) {
  // size() is the row count even for scalars, so a Scalar of length 5 answers index 3 with its
  // payload and index 5 with the error.
  if (i >= v.size()) return index_error(v, i);
  return v.at(i);
}

std::vector<double> to_float_vector(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Array:
      return *v.floats();
    case Value::Kind::BoolArray: {
      std::vector<double> out(v.size());
      const auto& b = *v.bools();
      for (size_t i = 0; i < out.size(); ++i) out[i] = b[i] ? 1.0 : 0.0;
      return out;
    }
    default:
      return std::vector<double>(v.size(), v.scalar_value());
  }
}

FloatBuf to_float_buffer(const Value& v) {
  if (v.kind() == Value::Kind::Array) return v.floats();
  return std::make_shared<const std::vector<double>>(to_float_vector(v));
}

}  // namespace vorn::eval
