// FactorError: the one error type of the expression language and the evaluation engine, and
// Result<T>, the value-or-error that carries it up the call chain. Errors are values: nothing in
// the engine throws across a worker thread; only the module boundary turns them into exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vorn {

class FactorError {
 public:
  enum class Kind : uint8_t {
    Parse,
    UnknownOperator,
    Argument,
    FieldNotFound,
    InstrumentNotFound,
    TypeMismatch,
    Eval,
    Io,
  };

  static FactorError parse(uint64_t pos, std::string message);
  static FactorError unknown_operator(std::string name);
  static FactorError argument(std::string op, std::string message);
  static FactorError field_not_found(std::string name);
  static FactorError instrument_not_found(std::string symbol);
  static FactorError type_mismatch(std::string text);
  static FactorError eval(std::string text);
  static FactorError io(std::string text);

  Kind kind() const { return kind_; }
  uint64_t pos() const { return pos_; }              // Parse only
  const std::string& op() const { return op_; }       // Argument only
  const std::string& message() const { return message_; }
  // The text users see, e.g. "parse error at position 3: unexpected token: End".
  std::string display() const;

 private:
  FactorError(Kind kind, uint64_t pos, std::string op, std::string message)
      : kind_(kind), pos_(pos), op_(std::move(op)), message_(std::move(message)) {}
  Kind kind_;
  uint64_t pos_;
  std::string op_;
  std::string message_;
};

// A value or an error. `E` defaults to FactorError; other layers (Arrow import) use their own.
template <class T, class E = FactorError>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT implicit
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT implicit

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Status for operations with no value.
struct Ok {};
template <class E = FactorError>
using Status = Result<Ok, E>;

}  // namespace vorn

// Propagates the error of a Result-returning expression; binds its value otherwise.
#define VORN_CONCAT_INNER(a, b) a##b
#define VORN_CONCAT(a, b) VORN_CONCAT_INNER(a, b)
#define VORN_TRY_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                   \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
#define VORN_TRY(decl, expr) VORN_TRY_IMPL(VORN_CONCAT(vorn_try_, __LINE__), decl, expr)
