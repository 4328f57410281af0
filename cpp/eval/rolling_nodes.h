// Node side of the rolling-window kinds (Ref, Delta, Mean ... Corr, Cov): evaluates the children
// and runs the kernel of the node's kind.
#pragma once

#include <span>

#include "eval/evaluator.h"

namespace vorn::eval {

// With `rows` of the input's length (the root's output rows), the kernel writes there and the
// result is a placeholder (see evaluate_root).
Result<Value> eval_rolling(EvalContext& ctx, const expr::Node& node, std::span<double> rows);

// For a node whose kernel can walk two series in lockstep (the running-state kinds: Mean, Sum,
// Var, Std, Skew, Kurt, Slope, Rsquare, Resi), computes it for two instruments at once into their
// root rows: true when done (both contexts' wrote_root_rows set), false when the node does not
// qualify or a child fails, leaving the node to eval_rolling on each instrument (the children
// stay memoised).
bool eval_rolling_pair(EvalContext& a, EvalContext& b, const expr::Node& node,
                       std::span<double> rows_a, std::span<double> rows_b);

}  // namespace vorn::eval
