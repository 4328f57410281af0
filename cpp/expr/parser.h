// Recursive-descent parser: tokens -> node arena. Calls are resolved while parsing, so the arena
// it returns is already the program's node graph (children before parents).
#pragma once

#include <vector>

#include "core/error.h"
#include "expr/node.h"
#include "expr/registry.h"
#include "expr/tokenizer.h"

namespace vorn::expr {

struct ParsedProgram {
  std::vector<Node> nodes;
  NodeId root = 0;  // the last statement's node
};

// registry may be null (no extension operators).
Result<ParsedProgram> parse_program(const std::vector<Token>& tokens, const Registry* registry);

}  // namespace vorn::expr
