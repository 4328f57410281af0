// Resolution of operator calls: the parser hands every call to resolve_call as soon as its
// argument list is parsed; the resolver checks it and appends the operator's own node. Core
// operators win over extension operators; anything else is an unknown operator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "expr/node.h"
#include "expr/registry.h"

namespace vorn::expr {

// One argument as written in the call: an expression already in the arena, or a string literal.
struct CallArg {
  bool is_string = false;
  NodeId node = 0;
  std::string text;
};

struct CallSite {
  std::string_view name;     // lower-cased text after the identifier's first '.'
  std::string_view written;  // the identifier as written, reported for unknown operators
  uint32_t pos = 0;          // position of the identifier; every Parse error here carries it
};

// Appends the call's node (and only on success) to `nodes`; registry may be null.
Result<NodeId> resolve_call(std::vector<Node>& nodes, const Registry* registry,
                            const CallSite& site, std::span<const CallArg> args);

}  // namespace vorn::expr
