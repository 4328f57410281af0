#include "eval/resample.h"

#include <optional>
#include <string>

#include "core/ci_key.h"
#include "core/utf8.h"

namespace vorn::eval {

namespace {

std::string unicode_upper(std::string_view text) {
  std::string out;
  for (char32_t cp : utf8_decode(text)) utf8_append(out, unicode_to_upper(cp));
  return out;
}

bool is_letter(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || is_unicode_alpha(cp);
}

// An optional '+' and at least one ASCII digit, at most 2^32 - 1.
bool parse_step(std::string_view text, uint32_t* step) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return false;
  }
  *step = static_cast<uint32_t>(value);
  return true;
}

int unit_code(std::string_view upper) {
  struct Entry {
    std::string_view text;
    uint8_t unit;
  };
  static constexpr Entry kUnits[] = {
      {"T", 0}, {"MIN", 0}, {"H", 1}, {"HR", 1},  {"D", 2},    {"DAY", 2}, {"W", 3},
      {"WK", 3}, {"M", 4},  {"MON", 4}, {"Q", 5}, {"QS", 5},   {"Y", 6},   {"YEAR", 6},
  };
  for (const auto& e : kUnits)
    if (e.text == upper) return e.unit;
  return -1;
}

int anchor_code(std::string_view upper) {
  static constexpr std::string_view kDays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
  for (int day = 0; day < 7; ++day)
    if (kDays[day] == upper) return day;
  return -1;
}

}  // namespace

Result<expr::ResampleSpec> parse_frequency(std::string_view text) {
  const std::string freq(trim_unicode(text));
  if (freq.empty()) return FactorError::eval("empty frequency string");

  std::string_view head = freq;
  std::optional<std::string_view> anchor_text;
  if (size_t dash = head.find('-'); dash != std::string_view::npos) {
    anchor_text = head.substr(dash + 1);
    head = head.substr(0, dash);
  }

  // The step ends where the first letter (of any script) begins.
  size_t split = head.size();
  for (size_t i = 0; i < head.size();) {
    size_t len;
    if (is_letter(utf8_next(head, i, &len))) {
      split = i;
      break;
    }
    i += len;
  }
  const std::string_view step_text = head.substr(0, split);
  const std::string_view unit_text = head.substr(split);

  expr::ResampleSpec spec;
  // A head that starts with a letter has step 1; an empty head ("-MON") has an empty step.
  const bool has_step_text = split > 0 || head.empty();
  if (has_step_text && !parse_step(step_text, &spec.step))
    return FactorError::eval("invalid step in frequency '" + freq + "': '" +
                             std::string(step_text) + "'");

  const int unit = unit_code(unicode_upper(unit_text));
  if (unit < 0)
    return FactorError::eval("unknown time unit '" + std::string(unit_text) + "' in frequency '" +
                             freq + "'");
  spec.unit = static_cast<uint8_t>(unit);

  if (anchor_text) {
    const int anchor = anchor_code(unicode_upper(*anchor_text));
    if (anchor < 0)
      return FactorError::eval("unknown anchor weekday '" + std::string(*anchor_text) +
                               "' in frequency '" + freq + "'");
    spec.anchor = static_cast<uint8_t>(anchor);
  }
  return spec;
}

uint8_t parse_aggregation(std::string_view text) {
  struct Entry {
    std::string_view text;
    uint8_t code;
  };
  static constexpr Entry kAggregations[] = {
      {"sum", 0},   {"mean", 1}, {"avg", 1},    {"min", 2},    {"max", 3},
      {"first", 4}, {"last", 5}, {"count", 6},  {"var", 7},    {"std", 8},
      {"median", 9}, {"med", 9}, {"prod", 10},
  };
  const std::string key = unicode_lower(trim_unicode(text));
  for (const auto& e : kAggregations)
    if (e.text == key) return e.code;
  return 11;
}

// Placeholder until the bucketing evaluation lands.
Result<Value> eval_resample(EvalContext&, const expr::Node&) {
  return FactorError::eval("not implemented: TResample");
}

}  // namespace vorn::eval
