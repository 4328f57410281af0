// Case-insensitive keys for field names and instrument symbols. Two keys are equal when their
// lower-cased forms are equal: ASCII folding when both are pure ASCII, Unicode lower-case mapping
// otherwise. A stored key keeps the spelling under which it was first inserted.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn {

// The lower-cased form used for comparison and hashing.
std::string fold_case(std::string_view text);

// Unicode lower-casing of a whole UTF-8 string (also used for operator names).
std::string unicode_lower(std::string_view text);

struct CiKey {
  std::string text;
  std::string folded;
  explicit CiKey(std::string t) : text(std::move(t)), folded(fold_case(text)) {}
  bool operator==(const CiKey& other) const { return folded == other.folded; }
};

struct CiKeyHash {
  size_t operator()(const CiKey& k) const noexcept { return std::hash<std::string>{}(k.folded); }
};

// Inserting with operator[] or insert_or_assign on an equal key keeps the first spelling.
template <class V>
using CiMap = std::unordered_map<CiKey, V, CiKeyHash>;

// Field-name normalisation: trim Unicode white space, drop a leading "$$" or else one "$", trim.
std::string normalize_field_name(std::string_view name);

// Trims Unicode white space from both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

}  // namespace vorn
