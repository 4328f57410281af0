// The extension-operator interface: each extension operator is an object created per call site by
// its factory, owned by the Custom node and shared read-only by all worker threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/factor_data.h"
#include "eval/value.h"

namespace vorn::eval {
class Panel;
}

namespace vorn::expr {

struct WarmUp {
  uint32_t lookback = 0;
  uint32_t lookahead = 0;
};

// One argument of a call, as a factory sees it.
struct OpArg {
  std::optional<uint32_t> input;   // ordinal among the call's expression arguments
  std::optional<double> number;    // numeric constant (Number, or Neg of a Number)
  std::optional<std::string> text; // string literal
  uint32_t position = 0;           // 0-based position in the call
  bool is_string = false;
  std::optional<bool> boolean;     // the keyword true / false
};

// What an extension operator sees of the evaluation: the instrument and, optionally, the panel.
struct EvalEnv {
  const FactorData& frame;
  const eval::Panel* panel;  // nullptr when evaluating one instrument on its own
};

class Operator {
 public:
  virtual ~Operator() = default;
  // inputs: the values of the expression arguments in order (constants arrive as scalars).
  virtual Result<eval::Value> evaluate(const EvalEnv& env,
                                       std::span<const eval::Value> inputs) const = 0;
  // Default: component-wise maximum of the children, (0, 0) when there are none.
  virtual WarmUp warm_up(std::span<const WarmUp> children) const;
  // Adds the fields the operator reads directly from the frame. Default: none.
  virtual void required_fields(std::vector<std::string>& fields) const;
};

using OperatorPtr = std::shared_ptr<const Operator>;
using Factory = Result<OperatorPtr> (*)(std::string_view name, std::span<const OpArg> args);

// A static record per extension operator.
struct Registration {
  const char* name;
  Factory factory;
  const char* type;
  const char* category;
  const char* description;
};

// Helpers for factories that read string arguments; fail with
// "missing argument at position {}" / "argument at position {} is not a string".
Result<std::string> string_arg(std::string_view name, std::span<const OpArg> args, size_t position);

}  // namespace vorn::expr
