// Element-wise nodes: Arith, Compare, Logic, the unary functions and If. Each combines its
// children position by position; scalars are combined without building vectors.
#pragma once

#include "eval/evaluator.h"

namespace vorn::eval {

Result<Value> eval_elementwise(EvalContext& ctx, const expr::Node& node);

// Truth of a float: true exactly when x < 0 or x > 0 (0, -0 and NaN are false).
inline bool truth(double x) { return x < 0 || x > 0; }

}  // namespace vorn::eval
