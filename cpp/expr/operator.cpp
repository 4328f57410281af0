/*
 * Supplies the default warm-up and field hooks of the extension-operator interface, plus the
 * helper that factories use to read a string literal out of their argument records.
 */
#include "expr/operator.h"

#include <algorithm>

namespace vorn::expr {

// Takes the component-wise maximum over the children. With no children the loop never runs, so the
// result stays (0, 0). For example, children (5, 0) and (2, 3) give (5, 3).
WarmUp Operator::warm_up(std::span<const WarmUp> children) const {
  WarmUp w;
  for (const auto& c : children) {
    w.lookback = std::max(w.lookback, c.lookback);
    w.lookahead = std::max(w.lookahead, c.lookahead);
  }
  return w;
}

void Operator::required_fields(std::vector<std::string>&) const {}

Result<std::string> string_arg(std::string_view name, std::span<const OpArg> args,
                               size_t position) {
  for (const auto& a : args) {
    // The records are searched by their position field rather than indexed, so their order in the
    // span does not matter.
    if (a.position != position) continue;
    if (!a.is_string || !a.text)
      return FactorError::argument(std::string(name), "argument at position " +
                                                          std::to_string(position) +
                                                          " is not a string");
    return *a.text;
  }
  return FactorError::argument(std::string(name),
                               "missing argument at position " + std::to_string(position));
}

}  // namespace vorn::expr
