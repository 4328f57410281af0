/*
 * Turns a token vector into a flat node arena by recursive descent, one method per precedence
 * level from comparison (loosest) down through '|', '&', '+ -', '* /', prefixes and '**' to
 * primaries. Every node is appended after its children, and call sites go to resolve_call, which
 * appends into the same arena. After appends, checked() extends a parallel height table and
 * rejects a tree taller than kMaxDepth, while a DepthGuard counter bounds recursion that adds no
 * nodes. Assignments bind names in a variable map, so later statements point at the bound node
 * instead of rebuilding it.
 */
#include "expr/parser.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/ci_key.h"
#include "expr/resolver.h"

namespace vorn::expr {

namespace {

// Deeper programs would overflow the stack of this recursive parser or of the evaluator; real
// factors stay far below this.
constexpr uint32_t kMaxDepth = 1000;

// Height of the subtree under `n`, from the heights of its children.
uint32_t node_height(const Node& n, const std::vector<uint32_t>& height) {
  // Leaves get height 1, and a node over children of heights 2 and 5 gets 6. This works because
  // every child id is lower than its parent's, so the child's height is already in the table.
  uint32_t h = 0;
  for_each_child(n, [&](NodeId id) { h = std::max(h, height[id]); });
  return h + 1;
}

// Reports the CompareOp through the out-parameter. It returns false for any other token and leaves
// *op untouched, which is how the comparison loop knows to stop.
bool compare_op(TokenKind kind, CompareOp* op) {
  switch (kind) {
    case TokenKind::Greater: *op = CompareOp::Gt; return true;
    case TokenKind::GreaterEq: *op = CompareOp::Ge; return true;
    case TokenKind::Less: *op = CompareOp::Lt; return true;
    case TokenKind::LessEq: *op = CompareOp::Le; return true;
    case TokenKind::EqEq: *op = CompareOp::Eq; return true;
    case TokenKind::NotEq: *op = CompareOp::Ne; return true;
    default: return false;
  }
}

// Lower-cases ASCII letters only. Other bytes, including multi-byte UTF-8, pass through unchanged,
// so keyword matching ignores ASCII case only.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const Registry* registry)
      : tokens_(tokens), registry_(registry) {}

  // Separators are skipped before the first statement and after each one. With only End present,
  // statement() reaches primary() and fails with "unexpected token", so an empty program is an
  // error.
  Result<ParsedProgram> run() {
    skip_separators();
    NodeId root = 0;
    for (;;) {
      // Each statement overwrites root, so the program's value is the last statement's node.
      VORN_TRY(root, statement());
      if (is_separator(cur().kind)) {
        skip_separators();
        if (cur().kind == TokenKind::End) break;
        continue;
      }
      if (cur().kind == TokenKind::End) break;
      // Two expressions with no separator between them, such as "a b", stop here.
      return error_here("unexpected token after expression: " + kind_name());
    }
    // Nodes of earlier statements that the last one never references stay in the arena.
    return ParsedProgram{std::move(nodes_), root};
  }

 private:
  const Token& cur() const { return tokens_[cursor_]; }
  // One-token lookahead. At the last index it returns the current token again instead of reading
  // past the vector.
  const Token& next() const {
    return tokens_[cursor_ + 1 < tokens_.size() ? cursor_ + 1 : cursor_];
  }
  // The cursor never moves past End.
  void advance() {
    if (cur().kind != TokenKind::End) ++cursor_;
  }
  void skip_separators() {
    while (is_separator(cur().kind)) advance();
  }
  std::string kind_name() const { return std::string(token_kind_name(cur().kind)); }
  FactorError error_here(std::string message) const {
    return FactorError::parse(cur().pos, std::move(message));
  }

  // Node ids are arena indices, so a node added here always has a higher id than the children it
  // refers to.
  NodeId add(Node node) {
    nodes_.push_back(std::move(node));
    return static_cast<NodeId>(nodes_.size() - 1);
  }

  // Records the heights of the nodes appended since the last call (the parser's own or the
  // resolver's) and refuses a program taller than kMaxDepth.
  Result<NodeId> checked(NodeId id, uint32_t pos) {
    // height_ lags nodes_ by whatever was appended since the last call, including Number, Field
    // and Bool leaves pushed without a check and nodes the resolver added. Each node is measured
    // exactly once, in arena order.
    for (size_t k = height_.size(); k < nodes_.size(); ++k) {
      height_.push_back(node_height(nodes_[k], height_));
      if (height_.back() > kMaxDepth) return too_deep(pos);
    }
    return id;
  }
  FactorError too_deep(uint32_t pos) const {
    return FactorError::parse(pos, "expression nested too deeply (more than " +
                                       std::to_string(kMaxDepth) + " levels)");
  }

  // Bounds the grammar recursion (parentheses, call arguments, exponents), which can deepen
  // without adding nodes.
  struct DepthGuard {
    uint32_t& depth;
    // Raises the counter on construction and lowers it on scope exit, so the early returns taken
    // through VORN_TRY also unwind it.
    explicit DepthGuard(uint32_t& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  };

  NodeId binary(NodeKind kind, uint8_t op, NodeId a, NodeId b) {
    Node n;
    n.kind = kind;
    n.op = op;
    n.a = a;
    n.b = b;
    return add(std::move(n));
  }
  NodeId unary(NodeKind kind, NodeId a) {
    Node n;
    n.kind = kind;
    n.a = a;
    return add(std::move(n));
  }

  Result<NodeId> statement() {
    // Assignment needs two tokens of lookahead: an identifier followed by '='. Anything else is a
    // bare expression.
    if (cur().kind == TokenKind::Identifier && next().kind == TokenKind::Eq) {
      std::string name = cur().text;
      advance();
      advance();
      // The value is parsed before the name is bound. So "x = x + 1" reads the previous x, and a
      // first "x = x" fails as an undefined variable.
      VORN_TRY(NodeId value, comparison());
      // A reassignment rebinds the name; earlier uses keep the node they already refer to.
      variables_[std::move(name)] = value;
      return value;
    }
    return comparison();
  }

  // a < b < c is (a < b) & (b < c), with b one shared node.
  Result<NodeId> comparison() {
    // Parenthesised groups and call arguments both enter here. Guarding this level bounds nesting
    // such as ((((a)))), which adds no nodes and so escapes the height check.
    DepthGuard guard(recursion_);
    if (recursion_ > kMaxDepth) return too_deep(cur().pos);
    VORN_TRY(NodeId left, logic_or());
    CompareOp op;
    // Without a comparison operator, the left operand is returned as is, and no chain node is
    // built.
    if (!compare_op(cur().kind, &op)) return left;
    std::optional<NodeId> chain;
    while (compare_op(cur().kind, &op)) {
      const uint32_t pos = cur().pos;
      advance();
      VORN_TRY(NodeId right, logic_or());
      NodeId cmp = binary(NodeKind::Compare, static_cast<uint8_t>(op), left, right);
      // For a < b < c, the first pass yields Compare(a, b). The second pass yields And(Compare(a,
      // b), Compare(b, c)).
      chain = chain ? binary(NodeKind::Logic, static_cast<uint8_t>(LogicOp::And), *chain, cmp)
                    : cmp;
      // Runs after both the Compare and the And node are appended, so both are measured at the
      // comparison's position.
      VORN_TRY(chain, checked(*chain, pos));
      // The right operand becomes the next left, so b is referenced by two Compare nodes rather
      // than parsed twice.
      left = right;
    }
    return *chain;
  }

  Result<NodeId> logic_or() {
    VORN_TRY(NodeId left, logic_and());
    // '|' binds tighter than comparisons, so "a | b > c" parses as (a | b) > c. Repeats fold left:
    // a | b | c is (a | b) | c.
    while (cur().kind == TokenKind::Pipe) {
      const uint32_t pos = cur().pos;
      advance();
      VORN_TRY(NodeId right, logic_and());
      NodeId node = binary(NodeKind::Logic, static_cast<uint8_t>(LogicOp::Or), left, right);
      VORN_TRY(left, checked(node, pos));
    }
    return left;
  }

  Result<NodeId> logic_and() {
    VORN_TRY(NodeId left, additive());
    // '&' binds tighter than '|', so "a | b & c" is a | (b & c).
    while (cur().kind == TokenKind::Ampersand) {
      const uint32_t pos = cur().pos;
      advance();
      VORN_TRY(NodeId right, additive());
      NodeId node = binary(NodeKind::Logic, static_cast<uint8_t>(LogicOp::And), left, right);
      VORN_TRY(left, checked(node, pos));
    }
    return left;
  }

  // Folds left, so a - b - c is (a - b) - c.
  Result<NodeId> additive() {
    VORN_TRY(NodeId left, multiplicative());
    for (;;) {
      ArithOp op;
      if (cur().kind == TokenKind::Plus) {
        op = ArithOp::Add;
      } else if (cur().kind == TokenKind::Minus) {
        op = ArithOp::Sub;
      } else {
        return left;
      }
      const uint32_t pos = cur().pos;
      advance();
      VORN_TRY(NodeId right, multiplicative());
      NodeId node = binary(NodeKind::Arith, static_cast<uint8_t>(op), left, right);
      VORN_TRY(left, checked(node, pos));
    }
  }

  // Also folds left: a / b * c is (a / b) * c.
  Result<NodeId> multiplicative() {
    VORN_TRY(NodeId left, prefix());
    for (;;) {
      ArithOp op;
      if (cur().kind == TokenKind::Star) {
        op = ArithOp::Mul;
      } else if (cur().kind == TokenKind::Slash) {
        op = ArithOp::Div;
      } else {
        return left;
      }
      const uint32_t pos = cur().pos;
      advance();
      VORN_TRY(NodeId right, prefix());
      NodeId node = binary(NodeKind::Arith, static_cast<uint8_t>(op), left, right);
      VORN_TRY(left, checked(node, pos));
    }
  }

  // Prefixes bind looser than '**': -a ** b is -(a ** b). A run of them is read in a loop, then
  // applied innermost first; a '+' prefix adds nothing.
  Result<NodeId> prefix() {
    std::vector<std::pair<NodeKind, uint32_t>> prefixes;
    // advance() runs only after a matched prefix token. The token that ends the run is therefore
    // still current when power() starts.
    for (;; advance()) {
      if (cur().kind == TokenKind::Minus) {
        prefixes.emplace_back(NodeKind::Neg, cur().pos);
      } else if (cur().kind == TokenKind::Tilde) {
        prefixes.emplace_back(NodeKind::Not, cur().pos);
      } else if (cur().kind != TokenKind::Plus) {
        break;
      }
    }
    VORN_TRY(NodeId node, power());
    // Applied in reverse so that for "-~a" the Not is built first and the Neg wraps it. Each node
    // is checked at its own prefix's position.
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
      VORN_TRY(node, checked(unary(it->first, node), it->second));
    }
    return node;
  }

  // Right-associative, and the exponent may carry prefixes: a ** -b.
  Result<NodeId> power() {
    // A non-'**' token after the base ends the level. Otherwise the exponent is parsed through
    // prefix(), which itself reaches power(). That makes a ** b ** c group as a ** (b ** c), and
    // the guard bounds long '**' chains.
    VORN_TRY(NodeId base, primary());
    if (cur().kind != TokenKind::Power) return base;
    const uint32_t pos = cur().pos;
    advance();
    DepthGuard guard(recursion_);
    if (recursion_ > kMaxDepth) return too_deep(pos);
    VORN_TRY(NodeId exponent, prefix());
    return checked(binary(NodeKind::Arith, static_cast<uint8_t>(ArithOp::Pow), base, exponent),
                   pos);
  }

  // Appended without a height check. The next checked() call measures it.
  Result<NodeId> number_node(double value) {
    Node n;
    n.kind = NodeKind::Number;
    n.num = value;
    return add(std::move(n));
  }

  Result<NodeId> primary() {
    const Token& tok = cur();
    switch (tok.kind) {
      case TokenKind::Number: {
        double value;
        // A Number token that the literal parser rejects fails at the token's position.
        if (!parse_number_literal(tok.text, &value))
          return error_here("invalid number: " + tok.text);
        advance();
        return number_node(value);
      }
      case TokenKind::Field: {
        Node n;
        n.kind = NodeKind::Field;
        // The token text becomes the box's field name; the other box members stay empty.
        n.box = std::make_shared<const NodeBox>(NodeBox{tok.text, {}, {}, {}});
        advance();
        return add(std::move(n));
      }
      case TokenKind::Str:
        // Strings are accepted only as whole call arguments, which call() reads before it ever
        // reaches primary().
        return error_here("string literal is only valid as an operator argument");
      case TokenKind::LParen: {
        advance();
        // Parentheses create no node; the inner node id is returned as is.
        VORN_TRY(NodeId inner, comparison());
        if (cur().kind != TokenKind::RParen)
          return error_here("expected RParen, found " + kind_name());
        advance();
        return inner;
      }
      case TokenKind::Identifier:
        return identifier();
      default:
        return error_here("unexpected token: " + kind_name());
    }
  }

  Result<NodeId> identifier() {
    const Token& tok = cur();
    // Keywords match in any ASCII case ("NaN", "TRUE"), while variable lookup below uses the exact
    // spelling, so X and x are different names.
    const std::string lower = ascii_lower(tok.text);
    // Keywords take precedence over calls: nan(1) is NaN followed by a stray '('.
    if (lower == "inf" || lower == "infinity" || lower == "nan") {
      advance();
      // "inf" and "infinity" both give positive infinity; a negative one comes from a '-' prefix.
      return number_node(lower == "nan" ? std::numeric_limits<double>::quiet_NaN()
                                        : std::numeric_limits<double>::infinity());
    }
    if (lower == "true" || lower == "false") {
      Node n;
      n.kind = NodeKind::Bool;
      n.flag = lower == "true";
      advance();
      return add(std::move(n));
    }
    // An identifier followed by '(' is always a call, even when a variable of that name exists.
    if (next().kind == TokenKind::LParen) return call();
    auto it = variables_.find(tok.text);
    if (it == variables_.end())
      return error_here("undefined variable or unknown operator '" + tok.text +
                        "'; use $name for field references");
    advance();
    // Returns the bound node id without appending anything, so every use shares that node.
    return it->second;
  }

  Result<NodeId> call() {
    const Token& ident = cur();
    // Both tokens are already known from identifier()'s lookahead: the name and '('.
    advance();  // identifier
    advance();  // '('
    std::vector<CallArg> args;
    if (cur().kind == TokenKind::RParen) {
      advance();
    } else {
      for (;;) {
        CallArg arg;
        // A string literal counts only as a whole argument. f("a" + 1) fails at '+' with "expected
        // RParen".
        if (cur().kind == TokenKind::Str) {
          arg.is_string = true;
          arg.text = cur().text;
          advance();
        } else {
          VORN_TRY(arg.node, comparison());
        }
        args.push_back(std::move(arg));
        // After a comma another argument is required, so a trailing comma, as in f(a,), fails when
        // comparison() meets the ')'.
        if (cur().kind == TokenKind::Comma) {
          advance();
          continue;
        }
        if (cur().kind == TokenKind::RParen) {
          advance();
          break;
        }
        return error_here("expected RParen, found " + kind_name());
      }
    }
    // Everything up to the first '.' is dropped and the rest lower-cased, so "m.TSMean" and
    // "tsmean" look up the same name. The written text is kept for unknown-operator messages.
    std::string_view written = ident.text;
    size_t dot = written.find('.');
    std::string name = unicode_lower(dot == std::string_view::npos ? written
                                                                   : written.substr(dot + 1));
    const uint32_t pos = ident.pos;
    // resolve_call appends straight into nodes_. The checked() that follows measures every node
    // appended since the previous check, including the arguments' nodes.
    VORN_TRY(NodeId id, resolve_call(nodes_, registry_, CallSite{name, written, pos}, args));
    return checked(id, pos);
  }

  // Held by reference, so the token vector must outlive the parser; parse_program keeps it alive
  // for the whole run.
  const std::vector<Token>& tokens_;
  const Registry* registry_;
  size_t cursor_ = 0;
  std::vector<Node> nodes_;
  // Maps a name to the node of its latest assignment.
  std::unordered_map<std::string, NodeId> variables_;
  std::vector<uint32_t> height_;  // per node, filled by checked()
  // Current grammar nesting, raised and lowered only through DepthGuard.
  uint32_t recursion_ = 0;
};

}  // namespace

// Each call builds a fresh Parser, so no arena, variables or depth carry over between programs.
Result<ParsedProgram> parse_program(const std::vector<Token>& tokens, const Registry* registry) {
  return Parser(tokens, registry).run();
}

}  // namespace vorn::expr
