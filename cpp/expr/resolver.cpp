/*
 * Turns one parsed call into arena nodes. The lowered name is matched first against a fixed table
 * of core operators. A row's Shape fixes the argument checks and which node members carry the
 * result: child ids, window, num or a boxed text or spec. Names not in the table go to the
 * registry's extension factories, which receive per-argument records and yield a Custom node
 * holding the created operator. Every node is pushed onto the caller's arena after its argument
 * nodes, keeping children before parents.
 */
#include "expr/resolver.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "core/ci_key.h"
#include "core/number_text.h"
#include "eval/resample.h"

namespace vorn::expr {

namespace {

// How a core operator's arguments are checked and its node built.
enum class Shape : uint8_t {
  Binary,     // expression, expression
  Unary,      // expression
  If,         // expression x3
  Shift,      // expression, integer of any sign
  Window,     // expression, window
  Skew,       // as Window, plus a minimum window
  // Same arguments as Skew, with a larger minimum window checked in core().
  Kurt,
  Quantile,   // expression, window, q
  Ema,        // expression, span
  Pair,       // expression, expression, window
  CsStat,     // expression
  CsScale,    // expression [, constant]
  Feature,    // string
  Rolling,    // expression, constant, string
  Resample,   // expression, string, string
  ChangeInstrument,  // string, expression
  Mask,       // expression, string
};

// One table row. The name is matched exactly, the shape drives argument checking, and kind and op
// are copied into the node. op stays 0 for kinds with no sub-operator.
struct CoreOp {
  std::string_view name;  // lower case
  Shape shape;
  NodeKind kind;
  uint8_t op = 0;
};

// Narrows any enum to the byte stored in a node's op field.
constexpr uint8_t u8(auto e) { return static_cast<uint8_t>(e); }

// Mod and Negate are catalogued but deliberately absent: they resolve as unknown operators.
constexpr CoreOp kCoreOps[] = {
    {"add", Shape::Binary, NodeKind::Arith, u8(ArithOp::Add)},
    {"sub", Shape::Binary, NodeKind::Arith, u8(ArithOp::Sub)},
    {"mul", Shape::Binary, NodeKind::Arith, u8(ArithOp::Mul)},
    {"div", Shape::Binary, NodeKind::Arith, u8(ArithOp::Div)},
    {"power", Shape::Binary, NodeKind::Arith, u8(ArithOp::Pow)},
    {"greater", Shape::Binary, NodeKind::Arith, u8(ArithOp::Greater)},
    {"less", Shape::Binary, NodeKind::Arith, u8(ArithOp::Less)},
    {"gt", Shape::Binary, NodeKind::Compare, u8(CompareOp::Gt)},
    {"ge", Shape::Binary, NodeKind::Compare, u8(CompareOp::Ge)},
    {"lt", Shape::Binary, NodeKind::Compare, u8(CompareOp::Lt)},
    {"le", Shape::Binary, NodeKind::Compare, u8(CompareOp::Le)},
    {"eq", Shape::Binary, NodeKind::Compare, u8(CompareOp::Eq)},
    {"ne", Shape::Binary, NodeKind::Compare, u8(CompareOp::Ne)},
    {"and", Shape::Binary, NodeKind::Logic, u8(LogicOp::And)},
    {"or", Shape::Binary, NodeKind::Logic, u8(LogicOp::Or)},
    {"not", Shape::Unary, NodeKind::Not},
    {"abs", Shape::Unary, NodeKind::Abs},
    {"log", Shape::Unary, NodeKind::Log},
    {"log1p", Shape::Unary, NodeKind::Log1p},
    {"exp", Shape::Unary, NodeKind::Exp},
    {"sqrt", Shape::Unary, NodeKind::Sqrt},
    {"sign", Shape::Unary, NodeKind::Sign},
    {"if", Shape::If, NodeKind::If},
    {"ref", Shape::Shift, NodeKind::Ref},
    {"delta", Shape::Shift, NodeKind::Delta},
    {"mean", Shape::Window, NodeKind::Mean},
    {"sum", Shape::Window, NodeKind::Sum},
    {"std", Shape::Window, NodeKind::Std},
    {"var", Shape::Window, NodeKind::Var},
    {"max", Shape::Window, NodeKind::Max},
    {"min", Shape::Window, NodeKind::Min},
    {"count", Shape::Window, NodeKind::Count},
    {"rank", Shape::Window, NodeKind::Rank},
    {"med", Shape::Window, NodeKind::Med},
    {"mad", Shape::Window, NodeKind::Mad},
    {"idxmax", Shape::Window, NodeKind::IdxMax},
    {"idxmin", Shape::Window, NodeKind::IdxMin},
    {"slope", Shape::Window, NodeKind::Slope},
    {"rsquare", Shape::Window, NodeKind::Rsquare},
    {"resi", Shape::Window, NodeKind::Resi},
    {"wma", Shape::Window, NodeKind::WMA},
    {"skew", Shape::Skew, NodeKind::Skew},
    {"kurt", Shape::Kurt, NodeKind::Kurt},
    {"quantile", Shape::Quantile, NodeKind::Quantile},
    {"ema", Shape::Ema, NodeKind::EMA},
    {"corr", Shape::Pair, NodeKind::Corr},
    {"cov", Shape::Pair, NodeKind::Cov},
    {"csrank", Shape::CsStat, NodeKind::CsStat, u8(CsKind::Rank)},
    {"csmean", Shape::CsStat, NodeKind::CsStat, u8(CsKind::Mean)},
    {"csstd", Shape::CsStat, NodeKind::CsStat, u8(CsKind::Std)},
    {"csskew", Shape::CsStat, NodeKind::CsStat, u8(CsKind::Skew)},
    {"cskurt", Shape::CsStat, NodeKind::CsStat, u8(CsKind::Kurt)},
    {"csmedian", Shape::CsStat, NodeKind::CsStat, u8(CsKind::Median)},
    {"cszscore", Shape::CsStat, NodeKind::CsStat, u8(CsKind::Zscore)},
    {"csscale", Shape::CsScale, NodeKind::CsScale},
    {"feature", Shape::Feature, NodeKind::Field},
    {"pfeature", Shape::Feature, NodeKind::Field},
    {"rolling", Shape::Rolling, NodeKind::Mean},
    {"tresample", Shape::Resample, NodeKind::TResample},
    {"changeinstrument", Shape::ChangeInstrument, NodeKind::ChangeInstrument},
    {"mask", Shape::Mask, NodeKind::Mask},
};

// A linear, exact match. A name that still has a dotted prefix or any upper-case letter matches no
// core row.
const CoreOp* find_core(std::string_view name) {
  for (const auto& op : kCoreOps)
    if (op.name == name) return &op;
  return nullptr;
}

// The statistics that Rolling(x, window, f) may name.
std::optional<NodeKind> rolling_kind(std::string_view f) {
  // Note that "median" maps to Med here, while the core table spells it "med". The match is exact,
  // so rolling() lower-cases and trims the text first.
  struct Entry {
    std::string_view name;
    NodeKind kind;
  };
  static constexpr Entry kEntries[] = {
      {"mean", NodeKind::Mean}, {"sum", NodeKind::Sum},     {"std", NodeKind::Std},
      {"var", NodeKind::Var},   {"max", NodeKind::Max},     {"min", NodeKind::Min},
      {"count", NodeKind::Count}, {"median", NodeKind::Med}, {"skew", NodeKind::Skew},
      {"kurt", NodeKind::Kurt},
  };
  for (const auto& e : kEntries)
    if (e.name == f) return e.kind;
  return std::nullopt;
}

// Wraps the text in single quotes for error messages.
std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.append(1, '\'').append(s).append(1, '\'');
  return out;
}

// Checks one call's arguments and appends its node. Every failure is a Parse error at the
// identifier's position, except the Skew/Kurt minimum windows.
class CallResolver {
 public:
  // Keeps references to the arena and call site, so a resolver must not outlive the call that
  // created it. The name is copied into name_ for message building.
  CallResolver(std::vector<Node>& nodes, const CallSite& site, std::span<const CallArg> args)
      : nodes_(nodes), site_(site), args_(args), name_(site.name) {}

  // Each branch checks the argument count before calling expression(), string() or constant().
  // Those helpers index args_[i] without bounds checks, so this order matters.
  Result<NodeId> core(const CoreOp& op) {
    switch (op.shape) {
      case Shape::Binary: {
        if (auto e = arity(2)) return std::move(*e);
        VORN_TRY(NodeId a, expression(0));
        VORN_TRY(NodeId b, expression(1));
        return add(op.kind, op.op, a, b);
      }
      case Shape::Unary:
      case Shape::CsStat: {
        if (auto e = arity(1)) return std::move(*e);
        VORN_TRY(NodeId a, expression(0));
        return add(op.kind, op.op, a);
      }
      case Shape::If: {
        if (auto e = arity(3)) return std::move(*e);
        VORN_TRY(NodeId c, expression(0));
        VORN_TRY(NodeId t, expression(1));
        VORN_TRY(NodeId f, expression(2));
        // The condition goes in a, the value when true in b, and the value when false in c.
        return add(NodeKind::If, 0, c, t, f);
      }
      case Shape::Shift: {
        if (auto e = arity(2)) return std::move(*e);
        VORN_TRY(NodeId a, expression(0));
        // A shift may be negative, so Ref(x, -1) is accepted. It is stored in window like a window
        // length.
        VORN_TRY(int32_t shift, integer(1));
        return add_windowed(op.kind, a, shift);
      }
      case Shape::Window:
      case Shape::Skew:
      case Shape::Kurt: {
        if (auto e = arity(2)) return std::move(*e);
        VORN_TRY(NodeId a, expression(0));
        VORN_TRY(int32_t w, window(1));
        // Window 0 passes, as do 3 and up. For example, Skew(x, 2) fails here with an Argument
        // error, not a Parse error.
        if (op.shape == Shape::Skew && (w == 1 || w == 2))
          return FactorError::argument(name_, "Skew window must be 0 or >= 3");
        if (op.shape == Shape::Kurt && w >= 1 && w <= 3)
          return FactorError::argument(name_, "Kurt window must be 0 or >= 4");
        return add_windowed(op.kind, a, w);
      }
      case Shape::Quantile: {
        if (auto e = arity(3)) return std::move(*e);
        VORN_TRY(NodeId a, expression(0));
        VORN_TRY(int32_t w, window(1));
        VORN_TRY(double q, constant(2));
        // Written as a negated range test so that a NaN q fails too. For example, q = 1.5 is
        // refused.
        if (!(q >= 0.0 && q <= 1.0))
          return fail(name_ + " requires q in [0, 1], got " + format_number(q));
        NodeId id = add_windowed(NodeKind::Quantile, a, w);
        // q goes in num while the window stays in window.
        nodes_[id].num = q;
        return id;
      }
      case Shape::Ema: {
        if (auto e = arity(2)) return std::move(*e);
        VORN_TRY(NodeId a, expression(0));
        VORN_TRY(double span, constant(1));
        // -0.0 is accepted: it compares equal to 0, the expanding span.
        if (!std::isfinite(span) || span < 0.0)
          return fail(name_ + " requires a finite non-negative span n (0 = expanding), got " +
                      format_number(span));
        // The span is stored in the EMA node's num. This is the same node shape that a fractional
        // Rolling window builds.
        return add_ema(a, span);
      }
      case Shape::Pair: {
        if (auto e = arity(3)) return std::move(*e);
        VORN_TRY(NodeId x, expression(0));
        VORN_TRY(NodeId y, expression(1));
        VORN_TRY(int32_t w, window(2));
        NodeId id = add(op.kind, 0, x, y);
        // x and y occupy a and b; the window is stored separately.
        nodes_[id].window = w;
        return id;
      }
      case Shape::CsScale: {
        // CsScale checks its arguments by hand because it accepts either one or two.
        if (args_.size() != 1 && args_.size() != 2)
          return fail("CSScale expects 1 or 2 args, got " + std::to_string(args_.size()));
        VORN_TRY(NodeId a, expression(0));
        // The target is 1.0 when the second argument is omitted; it is stored in num.
        double target = 1.0;
        if (args_.size() == 2) {
          VORN_TRY(target, constant(1));
        }
        NodeId id = add(NodeKind::CsScale, 0, a);
        nodes_[id].num = target;
        return id;
      }
      case Shape::Feature: {
        if (auto e = arity(1)) return std::move(*e);
        VORN_TRY(std::string field, string(0));
        Node n;
        n.kind = NodeKind::Field;
        n.box = std::make_shared<const NodeBox>(NodeBox{std::move(field), {}, {}, {}});
        // Feature("close") builds the same Field node that a $close token does.
        return push(std::move(n));
      }
      case Shape::Rolling:
        return rolling();
      case Shape::Resample:
        return resample();
      case Shape::ChangeInstrument: {
        if (auto e = arity(2)) return std::move(*e);
        VORN_TRY(std::string symbol, string(0));
        VORN_TRY(NodeId a, expression(1));
        return add_boxed_text(NodeKind::ChangeInstrument, a, std::move(symbol));
      }
      case Shape::Mask: {
        if (auto e = arity(2)) return std::move(*e);
        VORN_TRY(NodeId a, expression(0));
        VORN_TRY(std::string symbol, string(1));
        return add_boxed_text(NodeKind::Mask, a, std::move(symbol));
      }
    }
    // Reached only if a Shape value is not covered by the switch.
    return fail("unhandled operator");
  }

  // Builds one record per written argument. String literals carry only text. Every other argument
  // gets an input ordinal that counts expression arguments only, plus number or boolean when it is
  // a literal. For example, f("x", $a, -2) gives {pos 0, string}, {pos 1, input 0} and {pos 2,
  // input 1, number -2}, with inputs [$a node, Neg node].
  Result<NodeId> custom(Factory factory) {
    std::vector<OpArg> records;
    std::vector<NodeId> inputs;
    records.reserve(args_.size());
    for (size_t pos = 0; pos < args_.size(); ++pos) {
      const CallArg& arg = args_[pos];
      OpArg rec;
      rec.position = static_cast<uint32_t>(pos);
      if (arg.is_string) {
        rec.is_string = true;
        rec.text = arg.text;
      } else {
        rec.input = static_cast<uint32_t>(inputs.size());
        inputs.push_back(arg.node);
        double c;
        if (numeric_constant(arg.node, &c)) rec.number = c;
        // Only a bare true/false literal sets boolean. Not(true) is just an expression input.
        if (nodes_[arg.node].kind == NodeKind::Bool) rec.boolean = nodes_[arg.node].flag;
      }
      records.push_back(std::move(rec));
    }
    auto created = factory(name_, records);
    // A factory failure becomes a Parse error at the call position, with the factory's own message
    // embedded.
    if (!created.ok())
      return fail("custom operator '" + name_ + "' creation failed: " + created.error().display());
    Node n;
    n.kind = NodeKind::Custom;
    // The Custom node's children are listed in the box's input ids, alongside the name and the
    // created operator.
    n.box = std::make_shared<const NodeBox>(
        NodeBox{name_, {}, std::move(inputs), std::move(created).value()});
    return push(std::move(n));
  }

 private:
  FactorError fail(std::string message) const {
    return FactorError::parse(site_.pos, std::move(message));
  }

  // Returns the error to report, or nullopt when the count matches, so callers write "if (auto e =
  // arity(n)) return *e".
  std::optional<FactorError> arity(size_t expected) const {
    if (args_.size() == expected) return std::nullopt;
    return fail(name_ + " expects " + std::to_string(expected) + " arguments, got " +
                std::to_string(args_.size()));
  }

  Result<NodeId> expression(size_t i) const {
    // Any non-string argument passes, including a literal number.
    if (args_[i].is_string)
      return fail("argument " + std::to_string(i) + " of " + name_ + " must be an expression");
    return args_[i].node;
  }

  Result<std::string> string(size_t i) const {
    if (!args_[i].is_string)
      return fail("argument " + std::to_string(i) + " of " + name_ + " must be a string literal");
    return args_[i].text;
  }

  // Recognises only a literal Number or Neg of a Number. "-3" gives -3, while "1 + 2" and "--3"
  // are not constants.
  bool numeric_constant(NodeId id, double* out) const {
    const Node& n = nodes_[id];
    if (n.kind == NodeKind::Number) {
      *out = n.num;
      return true;
    }
    if (n.kind == NodeKind::Neg && nodes_[n.a].kind == NodeKind::Number) {
      *out = -nodes_[n.a].num;
      return true;
    }
    return false;
  }

  Result<double> constant(size_t i) const {
    VORN_TRY(NodeId id, expression(i));
    double c;
    if (!numeric_constant(id, &c))
      return fail("argument " + std::to_string(i) + " of " + name_ + " must be a numeric constant");
    return c;
  }

  // A near-integral constant (within 1e-12), rounded half away from zero, saturated to int32.
  Result<int32_t> integral(double c) const {
    if (!std::isfinite(c)) return fail("window must be a finite number");
    double r = std::round(c);
    if (std::fabs(c - r) > 1e-12)
      return fail("expected an integer window, got " + format_number(c));
    // Both int32 limits are exact as doubles, so the clamp and the cast lose nothing.
    constexpr double kLo = std::numeric_limits<int32_t>::min();
    constexpr double kHi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r < kLo ? kLo : r > kHi ? kHi : r);
  }

  Result<int32_t> integer(size_t i) const {
    VORN_TRY(double c, constant(i));
    return integral(c);
  }

  Result<int32_t> window(size_t i) const {
    VORN_TRY(int32_t w, integer(i));
    // For example, -1 fails and 0 passes.
    if (w < 0) return fail(name_ + " requires window >= 0, got " + std::to_string(w));
    return w;
  }

  Result<NodeId> rolling() {
    if (auto e = arity(3)) return std::move(*e);
    VORN_TRY(NodeId a, expression(0));
    VORN_TRY(double c, constant(1));
    VORN_TRY(std::string f_raw, string(2));
    // Trimming and lower-casing let " Mean " pick the Mean statistic.
    const std::string f = unicode_lower(trim_unicode(f_raw));
    // Zero is tested before the fractional and integral paths, so Rolling(x, 0, "mean") builds
    // Mean with window 0.
    if (c == 0.0) {
      auto kind = rolling_kind(f);
      if (!kind) return fail("Rolling(..., 0, " + quoted(f) + ") is not supported");
      return add_windowed(*kind, a, 0);
    }
    // A fractional "window" is an EMA smoothing factor, whatever the function says.
    if (c > 0.0 && c < 1.0) return add_ema(a, c);
    // Non-integral values above 1, such as 2.5, fail here, before the function name is checked.
    VORN_TRY(int32_t w, integral(c));
    auto kind = rolling_kind(f);
    if (!kind)
      return fail("Rolling(..., " + std::to_string(w) + ", " + quoted(f) + ") is not supported");
    return add_windowed(*kind, a, w);
  }

  Result<NodeId> resample() {
    if (auto e = arity(3)) return std::move(*e);
    VORN_TRY(NodeId a, expression(0));
    VORN_TRY(std::string freq, string(1));
    VORN_TRY(std::string func, string(2));
    auto spec = eval::parse_frequency(freq);
    if (!spec.ok()) return fail("TResample frequency parse error: " + spec.error().display());
    uint8_t agg = eval::parse_aggregation(func);
    // Aggregation codes above 10 from parse_aggregation are refused as unknown.
    if (agg > 10) return fail("TResample unknown aggregation function " + quoted(func));
    // The aggregation is folded into the parsed frequency spec, which the box then holds.
    spec->aggregation = agg;
    Node n;
    n.kind = NodeKind::TResample;
    n.a = a;
    n.box = std::make_shared<const NodeBox>(NodeBox{{}, *spec, {}, {}});
    return push(std::move(n));
  }

  // Returns the new node's arena index; it is always the arena's last index.
  NodeId push(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<NodeId>(nodes_.size() - 1);
  }
  // b and c default to 0 for kinds that use fewer children.
  NodeId add(NodeKind kind, uint8_t op, NodeId a, NodeId b = 0, NodeId c = 0) {
    Node n;
    n.kind = kind;
    n.op = op;
    n.a = a;
    n.b = b;
    n.c = c;
    return push(std::move(n));
  }
  NodeId add_windowed(NodeKind kind, NodeId a, int32_t window) {
    NodeId id = add(kind, 0, a);
    nodes_[id].window = window;
    return id;
  }
  NodeId add_ema(NodeId a, double span) {
    NodeId id = add(NodeKind::EMA, 0, a);
    nodes_[id].num = span;
    return id;
  }
  NodeId add_boxed_text(NodeKind kind, NodeId a, std::string text) {
    Node n;
    n.kind = kind;
    n.a = a;
    n.box = std::make_shared<const NodeBox>(NodeBox{std::move(text), {}, {}, {}});
    return push(std::move(n));
  }

  std::vector<Node>& nodes_;
  const CallSite& site_;
  std::span<const CallArg> args_;
  std::string name_;
};

}  // namespace

Result<NodeId> resolve_call(std::vector<Node>& nodes, const Registry* registry,
                            const CallSite& site, std::span<const CallArg> args) {
  CallResolver call(nodes, site, args);
  // Core names are tried first, so an extension registered under a core name is never reached by
  // that name.
  if (const CoreOp* op = find_core(site.name)) return call.core(*op);
  if (registry) {
    // Strip one more dotted prefix, so "a.b.TSMean" still finds TSMean.
    std::string_view key = site.name;
    if (size_t dot = key.find('.'); dot != std::string_view::npos) key.remove_prefix(dot + 1);
    // With a null registry, only core operators resolve.
    if (Factory factory = registry->lookup(unicode_lower(key))) return call.custom(factory);
  }
  // Reports the name as written, with its prefix and original case, not the lowered lookup key.
  return FactorError::unknown_operator(std::string(site.written));
}

}  // namespace vorn::expr
