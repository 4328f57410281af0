/*
 * Turns expression text into tokens. The text is decoded into Unicode code points once, so each
 * index into chars_ is a character position. Scanner walks those characters with i_, hands each
 * non-space character to a scanner chosen by that first character, and records each token's start
 * position. A parenthesis depth counter and a newline-suppression flag decide which line breaks
 * become Newline tokens. The first malformed piece stops the scan with a parse error at its
 * position. Number literals are checked with parse_number_literal, which is also exported.
 */
#include "expr/tokenizer.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "core/utf8.h"

namespace vorn::expr {

namespace {

// Indexed by the numeric TokenKind value, so entries must stay in enum order; the static_assert
// below checks only the count, not the order.
constexpr std::string_view kKindNames[] = {
    "End",     "Identifier", "Field",     "Number",    "Str",       "LParen",  "RParen",
    "Comma",   "Plus",       "Minus",     "Star",      "Slash",     "Power",   "Greater",
    "GreaterEq", "Less",     "LessEq",    "EqEq",      "NotEq",     "Ampersand", "Pipe",
    "Tilde",   "Eq",         "Semicolon", "Newline",
};
static_assert(std::size(kKindNames) == static_cast<size_t>(TokenKind::Newline) + 1);

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Used only after '$': unlike identifiers, field names accept any Unicode letter or digit but no
// '.'.
bool is_field_char(char32_t c) {
  // Full-width parentheses, colon and the ideographic comma appear in Chinese column names.
  return c == '_' || c == 0xFF08 || c == 0xFF09 || c == 0xFF1A || c == 0x3001 ||
         is_unicode_alnum(c);
}

// The locale is created on the first call and shared by every later call.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : chars_(utf8_decode(text)) {}

  // Example: "a\n\nb\n" gives Identifier, Newline, Identifier, End. The blank line is folded into
  // one Newline, and the trailing Newline is popped before End.
  Result<std::vector<Token>> run() {
    while (i_ < chars_.size()) {
      char32_t c = chars_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        ++i_;
        continue;
      }
      if (c == '\n') {
        // Line breaks separate statements only at top level, and a run of them counts once.
        if (depth_ == 0 && !suppress_newline_) push(TokenKind::Newline, i_);
        // Set even inside parentheses; only the next non-Newline push clears it again.
        suppress_newline_ = true;
        ++i_;
        continue;
      }
      if (auto err = scan_one(c)) return std::move(*err);
    }
    if (!tokens_.empty() && tokens_.back().kind == TokenKind::Newline) tokens_.pop_back();
    tokens_.push_back({TokenKind::End, {}, static_cast<uint32_t>(chars_.size())});
    return std::move(tokens_);
  }

 private:
  using Failure = std::optional<FactorError>;

  // Past the end this returns 0, which matches no digit, letter or operator, so every lookahead
  // stops there.
  char32_t peek(size_t ahead) const {
    return i_ + ahead < chars_.size() ? chars_[i_ + ahead] : 0;
  }

  // Any non-Newline token clears suppress_newline_, which is what lets the next top-level line
  // break emit a Newline.
  void push(TokenKind kind, size_t start, std::string text = {}) {
    tokens_.push_back({kind, std::move(text), static_cast<uint32_t>(start)});
    suppress_newline_ = kind == TokenKind::Newline;
  }

  // The token starts at i_; two-character operators pass len 2 so both characters are consumed.
  void single(TokenKind kind, size_t len = 1) {
    push(kind, i_);
    i_ += len;
  }

  Failure fail(size_t pos, std::string message) {
    return FactorError::parse(pos, std::move(message));
  }

  Failure scan_one(char32_t c) {
    switch (c) {
      case '(': ++depth_; single(TokenKind::LParen); return {};
      case ')': --depth_; single(TokenKind::RParen); return {};
      case '*':
        peek(1) == '*' ? single(TokenKind::Power, 2) : single(TokenKind::Star);
        return {};
      case '<':
        peek(1) == '=' ? single(TokenKind::LessEq, 2) : single(TokenKind::Less);
        return {};
      case '>':
        peek(1) == '=' ? single(TokenKind::GreaterEq, 2) : single(TokenKind::Greater);
        return {};
      case '=':
        peek(1) == '=' ? single(TokenKind::EqEq, 2) : single(TokenKind::Eq);
        return {};
      case '!':
        if (peek(1) != '=') return fail(i_, "expected '!=' but found lone '!'");
        single(TokenKind::NotEq, 2);
        return {};
      case '+': single(TokenKind::Plus); return {};
      case '-': single(TokenKind::Minus); return {};
      case '/': single(TokenKind::Slash); return {};
      case ',': single(TokenKind::Comma); return {};
      case ';': single(TokenKind::Semicolon); return {};
      case '&': single(TokenKind::Ampersand); return {};
      case '|': single(TokenKind::Pipe); return {};
      case '~': single(TokenKind::Tilde); return {};
      case '"':
      case '\'':
        return scan_string(c);
      case '$':
        return scan_field();
      default:
        break;
    }
    // A '.' starts a number only before a digit, so ".5" is a Number.
    if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(peek(1)))) return scan_number();
    if (is_ascii_letter(c) || c == '_') return scan_identifier();
    std::string shown;
    utf8_append(shown, c);
    return fail(i_, "unexpected character: '" + shown + "'");
  }

  // Every error here reports the opening quote's position. Either quote character may delimit, and
  // the other one needs no escape inside. An unknown escape such as \q stays as the two characters
  // backslash and q.
  Failure scan_string(char32_t quote) {
    const size_t start = i_++;
    std::string out;
    while (i_ < chars_.size()) {
      char32_t c = chars_[i_];
      if (c == quote) {
        ++i_;
        push(TokenKind::Str, start, std::move(out));
        return {};
      }
      if (c == '\\') {
        // A backslash as the text's last character cannot start an escape.
        if (i_ + 1 >= chars_.size()) return fail(start, "unterminated escape in string");
        char32_t e = chars_[i_ + 1];
        switch (e) {
          case '"': out.push_back('"'); break;
          case '\'': out.push_back('\''); break;
          case '\\': out.push_back('\\'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          default:  // unknown escapes are kept verbatim
            out.push_back('\\');
            utf8_append(out, e);
        }
        i_ += 2;
        continue;
      }
      utf8_append(out, c);
      ++i_;
    }
    return fail(start, "unterminated string literal");
  }

  // Example: "$$close" gives Field "close" at the first '$'. A '$' followed by no field character
  // fails at the '$'.
  Failure scan_field() {
    const size_t start = i_++;
    if (peek(0) == '$') ++i_;  // "$$close" is "$close"
    const size_t name_start = i_;
    while (i_ < chars_.size() && is_field_char(chars_[i_])) ++i_;
    if (i_ == name_start) return fail(start, "empty field name after '$'");
    push(TokenKind::Field, start, utf8_encode(chars_, name_start, i_));
    return {};
  }

  // Accepts digits, an optional fraction and an optional exponent; "1e+" fails for lack of an
  // exponent digit. The parsed value is discarded, and the token keeps the literal text.
  Failure scan_number() {
    const size_t start = i_;
    while (is_ascii_digit(peek(0))) ++i_;
    if (peek(0) == '.') {
      ++i_;
      while (is_ascii_digit(peek(0))) ++i_;
    }
    if (peek(0) == 'e' || peek(0) == 'E') {
      ++i_;
      if (peek(0) == '+' || peek(0) == '-') ++i_;
      if (!is_ascii_digit(peek(0)))
        return fail(start, "invalid number: expected digit after exponent");
      while (is_ascii_digit(peek(0))) ++i_;
    }
    std::string literal = utf8_encode(chars_, start, i_);
    double value;
    if (!parse_number_literal(literal, &value))
      return fail(start, "invalid number literal: " + literal);
    push(TokenKind::Number, start, std::move(literal));
    return {};
  }

  Failure scan_identifier() {
    const size_t start = i_;
    while (i_ < chars_.size()) {
      char32_t c = chars_[i_];
      // Dots and digits continue an identifier, so "ts.mean2" is a single Identifier token.
      if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.')) break;
      ++i_;
    }
    push(TokenKind::Identifier, start, utf8_encode(chars_, start, i_));
    return {};
  }

  std::vector<char32_t> chars_;
  size_t i_ = 0;
  // Signed count of '(' minus ')'; a line break emits Newline only when it is zero.
  int64_t depth_ = 0;
  bool suppress_newline_ = true;  // no Newline before the first token
  std::vector<Token> tokens_;
};

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
  return kKindNames[static_cast<size_t>(kind)];
}

// Succeeds directly only when from_chars consumes the whole literal. Any error other than
// out-of-range fails.
bool parse_number_literal(std::string_view literal, double* out) {
  const char* first = literal.data();
  const char* last = first + literal.size();
  auto res = std::from_chars(first, last, *out);
  if (res.ec == std::errc() && res.ptr == last) return true;
  if (res.ec != std::errc::result_out_of_range) return false;
  // from_chars reports overflow and underflow without a value; strtod rounds both correctly
  // (to infinity, or to a denormal or zero). The C locale keeps '.' as the decimal point.
  std::string copy(literal);
  // strtod_l needs a NUL-terminated string, hence the copy.
  char* end = nullptr;
  *out = strtod_l(copy.c_str(), &end, c_locale());
  // Trailing characters that strtod did not consume still count as failure.
  return end == copy.c_str() + copy.size();
}

Result<std::vector<Token>> tokenize(std::string_view text) { return Scanner(text).run(); }

}  // namespace vorn::expr
