// Node side of the rolling-window kinds (Ref, Delta, Mean ... Corr, Cov): evaluates the children
// and runs the kernel of the node's kind.
#pragma once

#include <span>

#include "eval/evaluator.h"

namespace vorn::eval {

// With `rows` of the input's length (the root's output rows), the kernel writes there and the
// result is a placeholder (see evaluate_root).
Result<Value> eval_rolling(EvalContext& ctx, const expr::Node& node, std::span<double> rows);

}  // namespace vorn::eval
