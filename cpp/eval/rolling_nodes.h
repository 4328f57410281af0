// Node side of the rolling-window kinds (Ref, Delta, Mean ... Corr, Cov): evaluates the children
// and runs the kernel of the node's kind.
#pragma once

#include "eval/evaluator.h"

namespace vorn::eval {

Result<Value> eval_rolling(EvalContext& ctx, const expr::Node& node);

}  // namespace vorn::eval
