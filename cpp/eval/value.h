// Value: what a node evaluates to. Scalars stay scalars (with the instrument's row count as their
// length) until an operator needs a vector; arrays share an immutable buffer by reference count,
// so copying a Value never copies data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error.h"

namespace vorn::eval {

using FloatBuf = std::shared_ptr<const std::vector<double>>;
using BoolBuf = std::shared_ptr<const std::vector<uint8_t>>;

class Value {
 public:
  enum class Kind : uint8_t { Scalar, Array, BoolScalar, BoolArray };

  static Value scalar(double v, size_t len) { return Value(Kind::Scalar, v, len, {}, {}); }
  static Value bool_scalar(bool b, size_t len) {
    return Value(Kind::BoolScalar, b ? 1.0 : 0.0, len, {}, {});
  }
  static Value array(std::vector<double> data) {
    size_t n = data.size();
    return Value(Kind::Array, 0, n, std::make_shared<const std::vector<double>>(std::move(data)),
                 {});
  }
  static Value array(FloatBuf buf) {
    size_t n = buf->size();
    return Value(Kind::Array, 0, n, std::move(buf), {});
  }
  static Value bool_array(std::vector<uint8_t> data) {
    size_t n = data.size();
    return Value(Kind::BoolArray, 0, n, {},
                 std::make_shared<const std::vector<uint8_t>>(std::move(data)));
  }

  Kind kind() const { return kind_; }
  size_t size() const { return len_; }
  bool is_array() const { return kind_ == Kind::Array || kind_ == Kind::BoolArray; }
  bool is_scalar() const { return !is_array(); }
  bool is_bool() const { return kind_ == Kind::BoolScalar || kind_ == Kind::BoolArray; }
  // Scalar payload (1.0 / 0.0 for BoolScalar).
  double scalar_value() const { return scalar_; }
  const FloatBuf& floats() const { return floats_; }
  const BoolBuf& bools() const { return bools_; }

  // Element i without a bounds check (i < size()).
  double at(size_t i) const {
    switch (kind_) {
      case Kind::Array:
        return (*floats_)[i];
      case Kind::BoolArray:
        return (*bools_)[i] ? 1.0 : 0.0;
      default:
        return scalar_;
    }
  }

 private:
  Value(Kind k, double s, size_t len, FloatBuf f, BoolBuf b)
      : kind_(k), scalar_(s), len_(len), floats_(std::move(f)), bools_(std::move(b)) {}
  Kind kind_;
  double scalar_;
  size_t len_;
  FloatBuf floats_;
  BoolBuf bools_;
};

// Element i, or the evaluation error "index {} out of bounds for {kind} of length {}".
Result<double> value_at(const Value& v, size_t i);
FactorError index_error(const Value& v, size_t i);

// The one conversion to a plain float vector: scalars repeated, arrays copied, booleans 1.0/0.0.
std::vector<double> to_float_vector(const Value& v);

// A read-only float view: shares an Array's buffer, materialises anything else.
FloatBuf to_float_buffer(const Value& v);

}  // namespace vorn::eval
