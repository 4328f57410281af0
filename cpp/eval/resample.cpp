/*
 * Turns TResample's frequency and aggregation strings into a ResampleSpec and an aggregation code,
 * then evaluates the node by bucketing rows. parse_frequency fills step, unit and anchor and
 * leaves aggregation at its default; parse_aggregation yields the code that eval_resample later
 * reads from spec.aggregation. eval_resample maps each row's timestamp to an integer key with
 * bucket_key, cuts the rows into runs of equal consecutive keys, and writes aggregate's result
 * over each run's non-NaN values onto the run's first row.
 */
#include "eval/resample.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/ci_key.h"
#include "core/utf8.h"

namespace vorn::eval {

namespace {

// Decodes, upper-cases each code point and re-encodes, so "min", "Min" and "MIN" all match the
// table's "MIN".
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
    // Checking after every digit keeps value under 2^32 before the next multiply, so the uint64_t
    // cannot overflow; "4294967296" fails on its last digit. Step "0" is accepted.
    if (value > 0xFFFFFFFFull) return false;
  }
  *step = static_cast<uint32_t>(value);
  return true;
}

// Several spellings share a code, and "M" means month while minutes are "T" or "MIN"; an empty or
// unlisted unit gives -1.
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
  // Only the first '-' splits, so any later dashes belong to the anchor text; an anchor is
  // accepted with any unit, though bucket_key uses it only for weeks.
  if (size_t dash = head.find('-'); dash != std::string_view::npos) {
    anchor_text = head.substr(dash + 1);
    head = head.substr(0, dash);
  }

  // The step ends where the first letter (of any script) begins.
  size_t split = head.size();
  // For "15min" split becomes 2, giving step "15" and unit "min"; for "W" it stays 0 and the
  // default step 1 is kept.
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
  // Step text must be only digits after an optional '+', so "5 min" fails on step "5 ".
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
  // " Mean " gives 1; "avg" and "med" are aliases of mean and median.
  const std::string key = unicode_lower(trim_unicode(text));
  for (const auto& e : kAggregations)
    if (e.text == key) return e.code;
  return 11;
}

namespace {

// Day number counted from 0001-01-01 = 1.
constexpr int64_t kDayNumberOfEpoch = 719163;

// days counts from the Unix epoch (it feeds sys_days), while n is the day ordinal with 0001-01-01
// as 1. Step 0 acts as 1, which avoids division by zero.
int64_t bucket_key(const Timestamp& t, const expr::ResampleSpec& spec) {
  const int64_t w = spec.step == 0 ? 1 : static_cast<int64_t>(spec.step);
  const int64_t days = t.days();
  const int64_t secs = days * 86400 + t.second_of_day();
  const int64_t n = days + kDayNumberOfEpoch;
  auto ymd = [&] {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
  };
  switch (spec.unit) {
    case 0:
      return secs / (w * 60);
    case 1:
      return secs / (w * 3600);
    case 2:
      return n / w;
    case 3:
      // Ordinal 1 is a Monday, so (n - 1) / 7 rises each Monday; subtracting the anchor moves the
      // boundary, e.g. anchor 4 starts weeks on Friday, and anchor 7 keeps Monday starts.
      return (n - 1 - (spec.anchor == 7 ? 0 : spec.anchor)) / (7 * w);
    case 4: {
      auto d = ymd();
      return (static_cast<int64_t>(static_cast<int>(d.year())) * 12 +
              static_cast<unsigned>(d.month())) / w;
    }
    case 5: {
      auto d = ymd();
      return (static_cast<int64_t>(static_cast<int>(d.year())) * 4 +
              (static_cast<unsigned>(d.month()) - 1) / 3) / w;
    }
    default:
      return static_cast<int64_t>(static_cast<int>(ymd().year())) / w;
  }
}

// Aggregate of a run's non-NaN values (`vals` holds them in row order, at least one).
double aggregate(uint8_t code, std::vector<double>& vals) {
  const double m = static_cast<double>(vals.size());
  auto sum = [&] {
    double s = 0;
    for (double v : vals) s += v;
    return s;
  };
  switch (code) {
    case 0:
      return sum();
    case 1:
      return sum() / m;
    case 2:
      return *std::min_element(vals.begin(), vals.end());
    case 3:
      return *std::max_element(vals.begin(), vals.end());
    case 4:
      // NaNs were filtered out by the caller, so first and last are the run's first and last
      // non-NaN values.
      return vals.front();
    case 5:
      return vals.back();
    case 6:
      return m;
    case 7:
    case 8: {
      // Sample variance, dividing by m - 1, so a single value gives NaN; {1, 2, 3} gives var 1 and
      // std 1.
      if (vals.size() < 2) return std::numeric_limits<double>::quiet_NaN();
      double mean = sum() / m;
      double ss = 0;
      for (double v : vals) ss += (v - mean) * (v - mean);
      double var = ss / (m - 1);
      return code == 7 ? var : std::sqrt(var);
    }
    case 9: {
      // Sorting reorders vals in place, hence the non-const reference; {4, 1, 3, 2} gives (2 + 3)
      // / 2 = 2.5.
      std::sort(vals.begin(), vals.end());
      size_t k = vals.size();
      return k % 2 ? vals[k / 2] : (vals[k / 2 - 1] + vals[k / 2]) * 0.5;
    }
    default: {
      double p = 1;
      for (double v : vals) p *= v;
      return p;
    }
  }
}

}  // namespace

// Runs of consecutive rows with equal bucket keys, in row order; each run's aggregate lands on its
// first row, the other rows stay NaN. Rows are not sorted, so a bucket revisited later starts a
// new run.
Result<Value> eval_resample(EvalContext& ctx, const expr::Node& node) {
  VORN_TRY(Value arg, eval_node(ctx, node.a));
  FloatBuf x = to_float_buffer(arg);
  const auto& dates = *ctx.frame.dates();
  // With no dates the result is an empty array, whatever the input's length.
  if (dates.empty()) return Value::array(std::vector<double>{});
  std::vector<double> out(x->size(), std::numeric_limits<double>::quiet_NaN());
  const size_t n = std::min(x->size(), dates.size());
  const expr::ResampleSpec& spec = node.box->resample;
  std::vector<double> vals;
  size_t start = 0;
  int64_t key = n ? bucket_key(dates[0], spec) : 0;
  // Running to row == n flushes the last run, where next is only a placeholder. Keys [5, 5, 6, 5]
  // with values [1, NaN, 2, 3] and Sum give out [1, NaN, 2, 3].
  for (size_t row = 0; row <= n; ++row) {
    int64_t next = row < n ? bucket_key(dates[row], spec) : 0;
    if (row == n || next != key) {
      vals.clear();
      for (size_t i = start; i < row; ++i)
        if (!std::isnan((*x)[i])) vals.push_back((*x)[i]);
      // A run holding only NaNs leaves its first row NaN.
      if (!vals.empty()) out[start] = aggregate(spec.aggregation, vals);
      start = row;
      key = next;
    }
  }
  return Value::array(std::move(out));
}

}  // namespace vorn::eval
