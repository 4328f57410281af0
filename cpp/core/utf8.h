// Minimal UTF-8 decoding and encoding for positions, case folding and character classes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Decodes the code point starting at byte i; *len receives its byte length (an invalid byte
// decodes as U+FFFD of length 1).
char32_t utf8_next(std::string_view text, size_t i, size_t* len);
// Decodes UTF-8 into code points; an invalid byte becomes U+FFFD and decoding goes on.
std::vector<char32_t> utf8_decode(std::string_view text);
void utf8_append(std::string& out, char32_t cp);
std::string utf8_encode(const std::vector<char32_t>& cps, size_t begin, size_t end);

// The Unicode White_Space property.
bool is_unicode_space(char32_t cp);
// Alphabetic or numeric (letters of every script, CJK ideographs, digits).
bool is_unicode_alnum(char32_t cp);
bool is_unicode_alpha(char32_t cp);
char32_t unicode_to_lower(char32_t cp);
char32_t unicode_to_upper(char32_t cp);

}  // namespace vorn
