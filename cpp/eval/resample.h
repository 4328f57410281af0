// TResample: calendar buckets of an instrument's rows and their aggregates.
#pragma once

#include <string_view>

#include "core/error.h"
#include "eval/evaluator.h"
#include "expr/node.h"

namespace vorn::eval {

// Parses a frequency such as "5min", "2W-FRI" or "q"; errors are evaluation errors.
Result<expr::ResampleSpec> parse_frequency(std::string_view text);
// Aggregation code 0..10, or 11 for an unknown text.
uint8_t parse_aggregation(std::string_view text);

Result<Value> eval_resample(EvalContext& ctx, const expr::Node& node);

}  // namespace vorn::eval
