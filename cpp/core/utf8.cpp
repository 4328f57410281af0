/*
 * Decodes and encodes UTF-8 by hand, and classifies and case-maps code points. ASCII is handled
 * with fixed ranges; other code points go through a C.UTF-8 locale that is created lazily and
 * shared by all calls. utf8_next is the single decoding step that utf8_decode repeats, and
 * utf8_append is its inverse. Without the locale, classification falls back to fixed ranges and
 * case mapping returns non-ASCII code points unchanged.
 */
#include "core/utf8.h"

#include <clocale>
#include <cwctype>

namespace vorn {

namespace {
// Character classes come from the C.UTF-8 locale so that the caller's locale never matters.
locale_t utf8_locale() {
  // As a static local, the locale is created once on first use, even if calls race, and then kept
  // for the life of the process.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Tries the other common spelling of the name; if both fail the result is null, and every
    // caller checks for that.
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}
}  // namespace

char32_t utf8_next(std::string_view s, size_t i, size_t* len_out) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4,
  // e.g. 0xE2 >> 4 is 0xE, so 3. A continuation byte or 0xF8 and above gives 0.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    *len_out = 1;
    return len == 1 ? c : 0xFFFD;
  }
  // Masks off the length marker bits of the lead byte.
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    // When a byte that should continue the sequence does not, only the lead byte is consumed, so
    // the next call rereads that byte as a new lead.
    if ((cc >> 6) != 0x2) {
      *len_out = 1;
      return 0xFFFD;
    }
    // Worked example: "é" is C3 A9; the lead gives 0x03, and (0x03 << 6) | 0x29 is 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  *len_out = len;
  return cp;
}

std::vector<char32_t> utf8_decode(std::string_view s) {
  std::vector<char32_t> out;
  // Each code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t len;
    out.push_back(utf8_next(s, i, &len));
    i += len;
  }
  return out;
}

void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Inverse of the decode example: 0xE9 becomes 0xC0 | 0x03 = 0xC3 and then 0x80 | 0x29 = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_encode(const std::vector<char32_t>& cps, size_t begin, size_t end) {
  std::string out;
  // Encodes the half-open range [begin, end), so the caller must keep end at most cps.size().
  for (size_t i = begin; i < end; ++i) utf8_append(out, cps[i]);
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_unicode_alpha(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  locale_t loc = utf8_locale();
  if (loc && iswalpha_l(static_cast<wint_t>(c), loc)) return true;
  // CJK ideographs and kana, in case the locale tables do not class them as letters.
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool is_unicode_alnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || is_unicode_alpha(c);
  locale_t loc = utf8_locale();
  if (loc && iswalnum_l(static_cast<wint_t>(c), loc)) return true;
  // Falls back to the alpha test so that the fixed CJK ranges also count as alphanumeric.
  return is_unicode_alpha(c);
}

char32_t unicode_to_lower(char32_t c) {
  // ASCII letters differ by 32 between cases, e.g. 'A' 0x41 and 'a' 0x61.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t loc = utf8_locale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

char32_t unicode_to_upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  locale_t loc = utf8_locale();
  return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

}  // namespace vorn
