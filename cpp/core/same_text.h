// Byte equality of two short strings (symbols), without a library call.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorn {

namespace same_text_detail {
template <class Word>
Word load(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof(Word));
  return word;
}
}  // namespace same_text_detail

// Byte equality of two symbols. Symbols are short: a libc call or a byte loop per row costs more
// than comparing whole words (the last word overlaps the previous one instead of a byte tail).
inline bool same_text(std::string_view a, std::string_view b) {
  using same_text_detail::load;
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (load<uint64_t>(x + i) != load<uint64_t>(y + i)) return false;
    }
    return load<uint64_t>(x + n - 8) == load<uint64_t>(y + n - 8);
  }
  if (n >= 4) {
    return load<uint32_t>(x) == load<uint32_t>(y) &&
           load<uint32_t>(x + n - 4) == load<uint32_t>(y + n - 4);
  }
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

}  // namespace vorn
