/*
 * Evaluates element-wise nodes by evaluating each child through eval_node and combining the
 * results position by position. Each operator is a small struct with a static call; the binary
 * template picks a loop from the operands' shapes and uses the call's return type to wrap results
 * as bool or float values. Logic and If have their own loops and read operands through truth().
 * Unary nodes go through unary_float, apart from Not, which builds bools.
 */
#include "eval/elementwise.h"

#include <algorithm>
#include <cmath>

namespace vorn::eval {

using expr::ArithOp;
using expr::CompareOp;
using expr::LogicOp;
using expr::Node;
using expr::NodeKind;

namespace {

// --- the arithmetic, apart from the loops -------------------------------------------------

struct AddOp { static double call(double x, double y) { return x + y; } };
struct SubOp { static double call(double x, double y) { return x - y; } };
struct MulOp { static double call(double x, double y) { return x * y; } };
struct DivOp { static double call(double x, double y) { return x / y; } };
struct PowOp { static double call(double x, double y) { return std::pow(x, y); } };
// A maximum that ignores one NaN: the choice falls back to x when it is NaN.
struct GreaterOp {
  static double call(double x, double y) {
    // Example: x=NaN, y=2 gives c=2 and so 2; x=3, y=NaN gives c=NaN, which falls back to 3; with
    // both NaN the result is NaN.
    double c = (y < x) ? x : y;
    return std::isnan(c) ? x : c;
  }
};
// The minimum counterpart of GreaterOp, with the same rule of ignoring one NaN on either side.
struct LessOp {
  static double call(double x, double y) {
    double c = (y > x) ? x : y;
    return std::isnan(c) ? x : c;
  }
};
// These return bool, so binary builds bool results for them; with a NaN operand every comparison
// is false except Ne, which is true.
struct GtOp { static bool call(double x, double y) { return x > y; } };
struct GeOp { static bool call(double x, double y) { return x >= y; } };
struct LtOp { static bool call(double x, double y) { return x < y; } };
struct LeOp { static bool call(double x, double y) { return x <= y; } };
struct EqOp { static bool call(double x, double y) { return x == y; } };
struct NeOp { static bool call(double x, double y) { return x != y; } };

// --- binary driver ---------------------------------------------------------------------------

template <class Out>
Value make_scalar(Out v, size_t len) {
  // Out is bool only for the comparison ops, and then the scalar keeps its bool kind.
  if constexpr (std::is_same_v<Out, bool>) {
    return Value::bool_scalar(v, len);
  } else {
    return Value::scalar(v, len);
  }
}

// Shapes: two scalars give a scalar; an Array with a scalar gives an array of the Array's length;
// anything else is read element by element over the larger length (index error when short).
template <class Op>
Result<Value> binary(const Value& l, const Value& r) {
  using Out = decltype(Op::call(0.0, 0.0));
  using Elem = std::conditional_t<std::is_same_v<Out, bool>, uint8_t, double>;
  // value_at can fail, and its error is returned unchanged; the result takes the larger of the two
  // lengths.
  if (l.is_scalar() && r.is_scalar()) {
    VORN_TRY(double x, value_at(l, 0));
    VORN_TRY(double y, value_at(r, 0));
    return make_scalar(Op::call(x, y), std::max(l.size(), r.size()));
  }
  // Elem is uint8_t when Out is bool, so comparison results become bool arrays and arithmetic
  // results become float arrays.
  auto finish = [](std::vector<Elem>&& out) -> Value {
    if constexpr (std::is_same_v<Out, bool>) {
      return Value::bool_array(std::move(out));
    } else {
      return Value::array(std::move(out));
    }
  };
  // This fast path covers only Kind::Array, read directly through floats(); other non-scalar kinds
  // fall through to the indexed loop at the end.
  if (l.kind() == Value::Kind::Array && r.is_scalar()) {
    VORN_TRY(double y, value_at(r, 0));
    const auto& a = *l.floats();
    std::vector<Elem> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = Op::call(a[i], y);
    return finish(std::move(out));
  }
  if (r.kind() == Value::Kind::Array && l.is_scalar()) {
    VORN_TRY(double x, value_at(l, 0));
    const auto& b = *r.floats();
    std::vector<Elem> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) out[i] = Op::call(x, b[i]);
    return finish(std::move(out));
  }
  // n is the longer length; two Arrays of exactly that length are paired directly.
  size_t n = std::max(l.size(), r.size());
  if (l.kind() == Value::Kind::Array && r.kind() == Value::Kind::Array && l.size() == n &&
      r.size() == n) {
    const auto& a = *l.floats();
    const auto& b = *r.floats();
    std::vector<Elem> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Op::call(a[i], b[i]);
    return finish(std::move(out));
  }
  // Mixed kinds or unequal lengths go through at(); the shorter operand fails at its first missing
  // position, e.g. lengths 3 and 5 give an index error at i=3.
  std::vector<Elem> out(n);
  for (size_t i = 0; i < n; ++i) {
    if (i >= l.size()) return index_error(l, i);
    if (i >= r.size()) return index_error(r, i);
    out[i] = Op::call(l.at(i), r.at(i));
  }
  return finish(std::move(out));
}

// An op value outside the enum falls past the switch to the error below.
Result<Value> arith(ArithOp op, const Value& l, const Value& r) {
  switch (op) {
    case ArithOp::Add: return binary<AddOp>(l, r);
    case ArithOp::Sub: return binary<SubOp>(l, r);
    case ArithOp::Mul: return binary<MulOp>(l, r);
    case ArithOp::Div: return binary<DivOp>(l, r);
    case ArithOp::Pow: return binary<PowOp>(l, r);
    case ArithOp::Greater: return binary<GreaterOp>(l, r);
    case ArithOp::Less: return binary<LessOp>(l, r);
  }
  return FactorError::eval("unknown arithmetic op");
}

Result<Value> compare(CompareOp op, const Value& l, const Value& r) {
  switch (op) {
    case CompareOp::Gt: return binary<GtOp>(l, r);
    case CompareOp::Ge: return binary<GeOp>(l, r);
    case CompareOp::Lt: return binary<LtOp>(l, r);
    case CompareOp::Le: return binary<LeOp>(l, r);
    case CompareOp::Eq: return binary<EqOp>(l, r);
    case CompareOp::Ne: return binary<NeOp>(l, r);
  }
  return FactorError::eval("unknown comparison op");
}

// Each operand is reduced through truth(), so NaN counts as false; there is no Array fast path
// here.
Result<Value> logic(LogicOp op, const Value& l, const Value& r) {
  auto combine = [op](bool a, bool b) { return op == LogicOp::And ? (a && b) : (a || b); };
  size_t n = std::max(l.size(), r.size());
  if (l.is_scalar() && r.is_scalar()) {
    VORN_TRY(double x, value_at(l, 0));
    VORN_TRY(double y, value_at(r, 0));
    return Value::bool_scalar(combine(truth(x), truth(y)), n);
  }
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    if (i >= l.size()) return index_error(l, i);
    if (i >= r.size()) return index_error(r, i);
    out[i] = combine(truth(l.at(i)), truth(r.at(i)));
  }
  return Value::bool_array(std::move(out));
}

// --- unary driver ----------------------------------------------------------------------------

template <class F>
Value unary_float(const Value& v, F f) {
  // A scalar is mapped once and keeps its length; the result is always a float value, even for
  // bool input.
  if (v.is_scalar()) return Value::scalar(f(v.scalar_value()), v.size());
  std::vector<double> out(v.size());
  if (v.kind() == Value::Kind::Array) {
    const auto& a = *v.floats();
    for (size_t i = 0; i < out.size(); ++i) out[i] = f(a[i]);
  } else {
    for (size_t i = 0; i < out.size(); ++i) out[i] = f(v.at(i));
  }
  return Value::array(std::move(out));
}

// NaN is passed through; -0 is neither above nor below zero, so it gives +0.0.
double sign(double x) {
  if (std::isnan(x)) return x;
  return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
}

// The output length comes from cond. Results are bool only when both branches are bool. Both
// branches were already evaluated in full, but only the branch chosen at row i is checked for
// length: with cond [1,0], then of length 1 and else of length 2, row 1 picks else and succeeds.
Result<Value> if_node(const Value& cond, const Value& then_v, const Value& else_v) {
  size_t n = cond.size();
  bool floats = !then_v.is_bool() || !else_v.is_bool();
  std::vector<double> fout;
  std::vector<uint8_t> bout;
  if (floats) {
    fout.resize(n);
  } else {
    bout.resize(n);
  }
  for (size_t i = 0; i < n; ++i) {
    const Value& chosen = truth(cond.at(i)) ? then_v : else_v;
    if (i >= chosen.size()) return index_error(chosen, i);
    if (floats) {
      fout[i] = chosen.at(i);
    } else {
      // A bool branch is stored as a nonzero test on its value.
      bout[i] = chosen.at(i) != 0.0;
    }
  }
  if (floats) return Value::array(std::move(fout));
  return Value::bool_array(std::move(bout));
}

}  // namespace

// Children are evaluated left to right, so an error in node.a returns before node.b is evaluated;
// If evaluates all three children whatever the condition holds.
Result<Value> eval_elementwise(EvalContext& ctx, const Node& node) {
  switch (node.kind) {
    case NodeKind::Arith:
    case NodeKind::Compare:
    case NodeKind::Logic: {
      VORN_TRY(Value l, eval_node(ctx, node.a));
      VORN_TRY(Value r, eval_node(ctx, node.b));
      if (node.kind == NodeKind::Arith) return arith(static_cast<ArithOp>(node.op), l, r);
      if (node.kind == NodeKind::Compare) return compare(static_cast<CompareOp>(node.op), l, r);
      return logic(static_cast<LogicOp>(node.op), l, r);
    }
    case NodeKind::If: {
      VORN_TRY(Value cond, eval_node(ctx, node.a));
      VORN_TRY(Value then_v, eval_node(ctx, node.b));
      VORN_TRY(Value else_v, eval_node(ctx, node.c));
      return if_node(cond, then_v, else_v);
    }
    default:
      break;
  }
  // Every remaining kind is unary on node.a; a kind not handled below still has node.a evaluated
  // before the error is returned.
  VORN_TRY(Value v, eval_node(ctx, node.a));
  switch (node.kind) {
    case NodeKind::Neg:
      return unary_float(v, [](double x) { return -x; });
    case NodeKind::Not: {
      // Not always yields bools; because truth(NaN) is false, Not of NaN is true.
      if (v.is_scalar()) return Value::bool_scalar(!truth(v.scalar_value()), v.size());
      std::vector<uint8_t> out(v.size());
      for (size_t i = 0; i < out.size(); ++i) out[i] = !truth(v.at(i));
      return Value::bool_array(std::move(out));
    }
    case NodeKind::Abs:
      return unary_float(v, [](double x) { return std::fabs(x); });
    case NodeKind::Log:
      return unary_float(v, [](double x) { return std::log(x); });
    case NodeKind::Log1p:
      return unary_float(v, [](double x) { return std::log1p(x); });
    case NodeKind::Exp:
      return unary_float(v, [](double x) { return std::exp(x); });
    case NodeKind::Sqrt:
      return unary_float(v, [](double x) { return std::sqrt(x); });
    case NodeKind::Sign:
      return unary_float(v, sign);
    default:
      return FactorError::eval("not an element-wise node");
  }
}

}  // namespace vorn::eval
