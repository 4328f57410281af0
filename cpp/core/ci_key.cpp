/*
 * Lower-cases UTF-8 text, with a fast path for pure ASCII, and trims Unicode white space. Field
 * names are normalised by trimming, stripping a "$$" or "$" prefix, then trimming again.
 */
#include "core/ci_key.h"

#include "core/utf8.h"

namespace vorn {

namespace {
bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  // Pure ASCII shifts only 'A'..'Z' by 32 and skips the decode and re-encode.
  if (is_ascii(text)) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  for (char32_t cp : utf8_decode(text)) utf8_append(out, unicode_to_lower(cp));
  return out;
}

std::string fold_case(std::string_view text) { return unicode_lower(text); }

std::string_view trim_unicode(std::string_view text) {
  // begin stays at text.size() until a non-space code point is seen. For "  ab " this gives begin
  // 2 and end 4.
  size_t begin = text.size(), end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len;
    char32_t cp = utf8_next(text, i, &len);
    if (!is_unicode_space(cp)) {
      if (begin == text.size()) begin = i;
      end = i + len;
    }
    i += len;
  }
  if (begin == text.size()) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

std::string normalize_field_name(std::string_view name) {
  std::string_view t = trim_unicode(name);
  // "$$x" and "$x" both become "x", while "$$$x" keeps "$x". The second trim turns " $ a" into
  // "a".
  if (t.size() >= 2 && t[0] == '$' && t[1] == '$') {
    t.remove_prefix(2);
  } else if (!t.empty() && t[0] == '$') {
    t.remove_prefix(1);
  }
  return std::string(trim_unicode(t));
}

}  // namespace vorn
