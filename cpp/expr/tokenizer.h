// Tokenizer of the expression language: text -> tokens. Positions are counted in Unicode
// characters of the text exactly as passed, so error positions match what the user typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vorn::expr {

// The order is part of the contract: messages print kinds by name, and the parser treats every
// kind after Eq as a statement separator.
enum class TokenKind : uint8_t {
  End,
  Identifier,
  Field,
  Number,
  Str,
  LParen,
  RParen,
  Comma,
  Plus,
  Minus,
  Star,
  Slash,
  Power,
  Greater,
  GreaterEq,
  Less,
  LessEq,
  EqEq,
  NotEq,
  Ampersand,
  Pipe,
  Tilde,
  Eq,
  Semicolon,
  Newline,
};

std::string_view token_kind_name(TokenKind kind);

inline bool is_separator(TokenKind kind) { return kind > TokenKind::Eq; }

struct Token {
  TokenKind kind = TokenKind::End;
  // Identifier name, field name without '$', number literal as written, or decoded string.
  std::string text;
  uint32_t pos = 0;  // index of the first character, in Unicode characters
};

// The list always ends with exactly one End token whose pos is the text's character count.
Result<std::vector<Token>> tokenize(std::string_view text);

// Correctly rounded decimal conversion of a number literal; overflow gives infinity.
// Fails only on text that is not a number literal.
bool parse_number_literal(std::string_view literal, double* out);

}  // namespace vorn::expr
