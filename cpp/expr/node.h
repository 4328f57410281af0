// The node arena of a compiled expression. Nodes refer to their children by NodeId, the index of
// the child in the arena; a child always has a smaller index than its parent, so the arena is in
// evaluation order and can be shared read-only between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::expr {

using NodeId = uint32_t;

enum class NodeKind : uint8_t {
  Number = 0,
  Bool = 1,
  Field = 2,
  Arith = 3,    // op: ArithOp
  Compare = 4,  // op: CompareOp
  Logic = 5,    // op: LogicOp
  Neg = 6,
  Not = 7,
  Abs = 8,
  Log = 9,
  Log1p = 10,
  Exp = 11,
  Sqrt = 12,
  Sign = 13,
  If = 14,     // a = cond, b = then, c = else
  Ref = 15,    // a, window = shift
  Delta = 16,  // a, window = shift
  Mean = 17,
  Sum = 18,
  Std = 19,
  Var = 20,
  Max = 21,
  Min = 22,
  Count = 23,
  Rank = 24,
  Med = 25,
  Quantile = 26,  // a, window, num = q
  Skew = 27,
  Kurt = 28,
  Mad = 29,
  IdxMax = 30,
  IdxMin = 31,
  Slope = 32,
  Rsquare = 33,
  Resi = 34,
  WMA = 35,
  EMA = 36,   // a, num = span
  Corr = 37,  // a = x, b = y, window
  Cov = 38,   // a = x, b = y, window
  CsStat = 39,   // op: CsKind, a = argument
  CsScale = 40,  // a = argument, num = target
  TResample = 41,         // a = argument, box->resample
  ChangeInstrument = 42,  // a = child, box->text = symbol
  Mask = 43,              // a = child, box->text = symbol
  Custom = 45,            // box->text = lower-case name, box->inputs, box->op
};

enum class ArithOp : uint8_t { Add = 0, Sub, Mul, Div, Pow, Greater, Less };
enum class CompareOp : uint8_t { Gt = 0, Ge, Lt, Le, Eq, Ne };
enum class LogicOp : uint8_t { And = 0, Or };
enum class CsKind : uint8_t { Rank = 0, Mean, Std, Skew, Kurt, Median, Zscore };

// Calendar bucketing of TResample.
struct ResampleSpec {
  uint32_t step = 1;    // bucket width in units; 0 behaves as 1
  uint8_t anchor = 7;   // week start 0 Monday .. 6 Sunday, 7 none
  uint8_t unit = 0;     // 0 minute, 1 hour, 2 day, 3 week, 4 month, 5 quarter, 6 year
  uint8_t aggregation = 0;  // 0 Sum .. 10 Prod
};

class Operator;

// Large payloads live in a separately owned box so that every Node has the same small size.
struct NodeBox {
  std::string text;             // field name, symbol, or custom operator name
  ResampleSpec resample;
  std::vector<NodeId> inputs;   // Custom: expression arguments in order
  std::shared_ptr<const Operator> op;  // Custom: the extension operator object
};

struct Node {
  NodeKind kind = NodeKind::Number;
  uint8_t op = 0;
  NodeId a = 0, b = 0, c = 0;
  int32_t window = 0;  // rolling window (0 = expanding) or shift
  double num = 0.0;    // Number value, Quantile q, EMA span, CSScale target
  bool flag = false;   // Bool value
  std::shared_ptr<const NodeBox> box;
};

// Calls f(child) for each child of `n`, in argument order.
template <class F>
void for_each_child(const Node& n, F&& f) {
  switch (n.kind) {
    case NodeKind::Number:
    case NodeKind::Bool:
    case NodeKind::Field:
      break;
    case NodeKind::Arith:
    case NodeKind::Compare:
    case NodeKind::Logic:
    case NodeKind::Corr:
    case NodeKind::Cov:
      f(n.a);
      f(n.b);
      break;
    case NodeKind::If:
      f(n.a);
      f(n.b);
      f(n.c);
      break;
    case NodeKind::Custom:
      for (NodeId input : n.box->inputs) f(input);
      break;
    default:
      f(n.a);
  }
}

// Immutable after compilation; shared by reference count between worker threads.
struct CompiledExpr {
  std::vector<Node> nodes;
  std::vector<std::string> fields;  // every field read, sorted by bytes, no duplicates
  uint32_t lookback = 0;
  uint32_t lookahead = 0;
  NodeId root = 0;
};

}  // namespace vorn::expr
