/*
 * Evaluates the nodes of a compiled expression for one instrument. eval_node memoizes each node's
 * Value in ctx.memo, so shared subexpressions are computed once per context. compute dispatches on
 * node kind: literals become scalars of the frame's row count, and fields share the frame's
 * column. Element-wise, cross-sectional, resampling, rolling and custom kinds go to their own
 * handlers, and instrument-switching nodes evaluate their child in a fresh context for another
 * panel instrument. evaluate_root and evaluate_root_pair are the entry points; they can hand the
 * root's output rows down to the node that computes the root.
 */
#include "eval/evaluator.h"

#include <limits>
#include <unordered_map>

#include "core/ci_key.h"
#include "eval/cross_section.h"
#include "eval/elementwise.h"
#include "eval/resample.h"
#include "eval/rolling_nodes.h"
#include "expr/operator.h"

namespace vorn::eval {

using expr::Node;
using expr::NodeId;
using expr::NodeKind;

namespace {

Result<Value> eval_field(EvalContext& ctx, const Node& node) {
  // The name is normalized before the lookup, and a missing field reports that normalized name.
  std::string name = normalize_field_name(node.box->text);
  const DoubleBuffer* column = ctx.frame.field(name);
  if (column == nullptr) return FactorError::field_not_found(name);
  return Value::array(*column);  // shares the immutable column, no copy
}

// Finds the other instrument of ChangeInstrument / Mask.
Result<size_t> other_instrument(const EvalContext& ctx, const Node& node, const char* what) {
  // The lookup goes through Panel::find, which ignores case; a failed lookup reports the symbol as
  // written.
  if (ctx.panel == nullptr) return FactorError::eval(std::string("no workspace for ") + what);
  size_t k = ctx.panel->find(node.box->text);
  if (k == Panel::npos) return FactorError::instrument_not_found(node.box->text);
  return k;
}

Result<Value> eval_in_other(EvalContext& ctx, size_t k, NodeId child) {
  // The new context has its own empty memo and no root rows, so nothing it computes is shared back
  // into ctx.
  EvalContext other(ctx.prog, ctx.panel->at(k).data, ctx.panel, k, ctx.cs);
  return eval_node(other, child);
}

Result<Value> eval_change_instrument(EvalContext& ctx, const Node& node) {
  VORN_TRY(size_t k, other_instrument(ctx, node, "ChangeInstrument"));
  return eval_in_other(ctx, k, node.a);
}

// The other instrument's value placed on the current instrument's dates (NaN where it has none).
Result<Value> eval_mask(EvalContext& ctx, const Node& node) {
  VORN_TRY(size_t k, other_instrument(ctx, node, "Mask"));
  VORN_TRY(Value v, eval_in_other(ctx, k, node.a));
  const auto& other_dates = ctx.panel->at(k).data.dates();
  const auto& dates = ctx.frame.dates();
  // When both instruments share the same dates object, their rows line up, and the value is
  // returned without remapping.
  if (other_dates.get() == dates.get()) return v;
  std::unordered_map<Timestamp, size_t, TimestampHash> index;
  index.reserve(other_dates->size());
  // insert_or_assign keeps the last row of a repeated timestamp.
  for (size_t i = 0; i < other_dates->size(); ++i) index.insert_or_assign((*other_dates)[i], i);
  std::vector<double> out(dates->size(), std::numeric_limits<double>::quiet_NaN());
  for (size_t row = 0; row < dates->size(); ++row) {
    auto it = index.find((*dates)[row]);
    if (it == index.end()) continue;
    // Fails with value_at's error when v is shorter than the other instrument's dates.
    VORN_TRY(double x, value_at(v, it->second));
    out[row] = x;
  }
  return Value::array(std::move(out));
}

Result<Value> eval_custom(EvalContext& ctx, const Node& node) {
  std::vector<Value> inputs;
  inputs.reserve(node.box->inputs.size());
  for (NodeId input : node.box->inputs) {
    // Inputs are evaluated in order, and the first error stops the loop.
    VORN_TRY(Value v, eval_node(ctx, input));
    inputs.push_back(std::move(v));
  }
  expr::EvalEnv env{ctx.frame, ctx.panel};
  return node.box->op->evaluate(env, inputs);
}

Result<Value> compute(EvalContext& ctx, NodeId id) {
  const Node& node = ctx.prog.nodes[id];
  switch (node.kind) {
    case NodeKind::Number:
      return Value::scalar(node.num, ctx.rows());
    case NodeKind::Bool:
      return Value::bool_scalar(node.flag, ctx.rows());
    case NodeKind::Field:
      return eval_field(ctx, node);
    case NodeKind::Arith:
    case NodeKind::Compare:
    case NodeKind::Logic:
    case NodeKind::Neg:
    case NodeKind::Not:
    case NodeKind::Abs:
    case NodeKind::Log:
    case NodeKind::Log1p:
    case NodeKind::Exp:
    case NodeKind::Sqrt:
    case NodeKind::Sign:
    case NodeKind::If:
      return eval_elementwise(ctx, node);
    case NodeKind::CsStat:
    case NodeKind::CsScale:
      return eval_cross_section(ctx, id);
    case NodeKind::TResample:
      return eval_resample(ctx, node);
    case NodeKind::ChangeInstrument:
      return eval_change_instrument(ctx, node);
    case NodeKind::Mask:
      return eval_mask(ctx, node);
    case NodeKind::Custom:
      return eval_custom(ctx, node);
    // Every other kind is treated as rolling; only the node chosen in evaluate_root receives the
    // output rows, and the rest get an empty span.
    default: {
      std::span<double> rows;
      if (ctx.root_id == id) rows = ctx.root_rows;
      return eval_rolling(ctx, node, rows);
    }
  }
}

}  // namespace

Result<Value> eval_node(EvalContext& ctx, NodeId id) {
  // Only successes are stored, so a failing node is computed again each time it is reached.
  if (ctx.memo[id]) return *ctx.memo[id];
  VORN_TRY(Value v, compute(ctx, id));
  ctx.memo[id] = v;
  return v;
}

namespace {

// The node evaluate_root computes.
NodeId root_to_evaluate(const expr::CompiledExpr& prog, bool below_cross_section) {
  const Node& root = prog.nodes[prog.root];
  // The pipeline applies a cross-sectional root per date group itself, so only its argument is
  // computed here.
  if (below_cross_section &&
      (root.kind == NodeKind::CsStat || root.kind == NodeKind::CsScale)) {
    return root.a;
  }
  return prog.root;
}

}  // namespace

Result<Value> evaluate_root(EvalContext& ctx, bool below_cross_section, std::span<double> rows) {
  const NodeId id = root_to_evaluate(ctx.prog, below_cross_section);
  // With empty rows, root_id stays unset and no node writes in place.
  if (!rows.empty()) {
    ctx.root_id = id;
    ctx.root_rows = rows;
  }
  return eval_node(ctx, id);
}

std::pair<Result<Value>, Result<Value>> evaluate_root_pair(EvalContext& a, EvalContext& b,
                                                           bool below_cross_section,
                                                           std::span<double> rows_a,
                                                           std::span<double> rows_b) {
  const Node& node = a.prog.nodes[root_to_evaluate(a.prog, below_cross_section)];
  // When the pair kernel handled both instruments, their rows are already written, and the zero
  // scalars of each rows length are placeholders.
  if (eval_rolling_pair(a, b, node, rows_a, rows_b)) {
    return {Value::scalar(0.0, rows_a.size()), Value::scalar(0.0, rows_b.size())};
  }
  // Otherwise each instrument is evaluated alone, a before b.
  return {evaluate_root(a, below_cross_section, rows_a),
          evaluate_root(b, below_cross_section, rows_b)};
}

}  // namespace vorn::eval
