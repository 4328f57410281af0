/*
 * Builds FactorError values through one static factory per Kind and turns them into user text. The
 * constructor is private, so each factory decides which fields its kind fills. Only Parse sets a
 * position and only Argument sets an operator name; every other kind leaves pos at 0 and op empty.
 * display() then reads just the fields its kind filled.
 */
#include "core/error.h"

namespace vorn {

FactorError FactorError::parse(uint64_t pos, std::string message) {
  return {Kind::Parse, pos, {}, std::move(message)};
}
FactorError FactorError::unknown_operator(std::string name) {
  return {Kind::UnknownOperator, 0, {}, std::move(name)};
}
// The op name is kept apart from the message so that display() can show it, e.g.
// argument("ts_mean", "window must be positive") gives "argument error in ts_mean: window must be
// positive".
FactorError FactorError::argument(std::string op, std::string message) {
  return {Kind::Argument, 0, std::move(op), std::move(message)};
}
FactorError FactorError::field_not_found(std::string name) {
  return {Kind::FieldNotFound, 0, {}, std::move(name)};
}
FactorError FactorError::instrument_not_found(std::string symbol) {
  return {Kind::InstrumentNotFound, 0, {}, std::move(symbol)};
}
FactorError FactorError::type_mismatch(std::string text) {
  return {Kind::TypeMismatch, 0, {}, std::move(text)};
}
FactorError FactorError::eval(std::string text) { return {Kind::Eval, 0, {}, std::move(text)}; }
FactorError FactorError::io(std::string text) { return {Kind::Io, 0, {}, std::move(text)}; }

std::string FactorError::display() const {
  switch (kind_) {
    case Kind::Parse:
      return "parse error at position " + std::to_string(pos_) + ": " + message_;
    case Kind::UnknownOperator:
      return "unknown operator: " + message_;
    case Kind::Argument:
      return "argument error in " + op_ + ": " + message_;
    case Kind::FieldNotFound:
      return "field not found: " + message_;
    case Kind::InstrumentNotFound:
      return "instrument not found: " + message_;
    case Kind::TypeMismatch:
      return "type mismatch: " + message_;
    case Kind::Eval:
      return "evaluation error: " + message_;
    case Kind::Io:
      return "io error: " + message_;
  }
  // Every enumerator returns inside the switch, so this line runs only when kind_ holds a value
  // outside them, and it shows the bare message.
  return message_;
}

}  // namespace vorn
