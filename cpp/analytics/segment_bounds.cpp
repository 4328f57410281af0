/*
 * Turns segment bound texts into timestamps and timestamps back into date texts. parse_bound reads
 * a signed year of up to six digits, a month and a day with read_date, and checks them against the
 * calendar and the supported year range. It then accepts either the end of the text or a space
 * followed by an H:M:S time that must end it. Dates become day counts through days_from_civil, and
 * format_date goes the other way through civil_from_days.
 */
#include "analytics/segment_bounds.h"

#include <cstdint>
#include <cstdio>

namespace vorn::analytics {

namespace {

// Civil calendar <-> day numbers since 1970-01-01 (proleptic Gregorian), valid for the whole
// timestamp range, which is wider than std::chrono::year's.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the last months of the previous year, so a leap day falls at the
  // end of the shifted year and doy needs no leap correction.
  y -= m <= 2;
  // Floors toward negative infinity, so negative years land in a negative era and yoe stays within
  // 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, 0..365; e.g. January (m=1) gives (153*10+2)/5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked check: 1970-01-01 gives y=1969, era=4, yoe=369, doy=306, doe=135080, and
  // 4*146097+135080-719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year, month, day;
};

Civil civil_from_days(int64_t z) {
  // Undoes the subtraction days_from_civil ends with, so both functions count eras from the same
  // day.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 belong to the next civil year in the March-based count, so the year is raised
  // by one for them.
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool leap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int64_t month_length(int64_t y, int64_t m) {
  static constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Reads 1..max_digits digits at `pos`; false when there is none.
bool read_number(std::string_view text, size_t& pos, size_t max_digits, int64_t& out) {
  size_t begin = pos;
  out = 0;
  // Stops after max_digits, so in "2021-123-01" the month reads as 12 and the following expect
  // then fails on the '3'.
  while (pos < text.size() && pos - begin < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    out = out * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > begin;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Calendar range of timestamps (years -262143 .. 262142).
constexpr int64_t kMinYear = -262143, kMaxYear = 262142;

// "%Y-%m-%d" at the start of `text`; day number since the epoch.
std::optional<int64_t> read_date(std::string_view text, size_t& pos) {
  bool negative = false;
  // A leading "+" is accepted and ignored; "-" negates the year after it is read, so "-0000" is
  // year 0.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t year, month, day;
  if (!read_number(text, pos, 6, year) || !expect(text, pos, '-') ||
      !read_number(text, pos, 2, month) || !expect(text, pos, '-') ||
      !read_number(text, pos, 2, day)) {
    return std::nullopt;
  }
  if (negative) year = -year;
  // Month bounds are tested before month_length, whose table needs 1..12; the day check rejects
  // e.g. 2021-02-30 and 1900-02-29.
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > month_length(year, month)) {
    return std::nullopt;
  }
  return days_from_civil(year, month, day);
}

}  // namespace

std::optional<Timestamp> parse_bound(std::string_view text) {
  size_t pos = 0;
  auto days = read_date(text, pos);
  if (!days) return std::nullopt;
  if (pos == text.size()) return Timestamp{*days * 86400, 0};
  int64_t h, m, s;
  if (!expect(text, pos, ' ') || !read_number(text, pos, 2, h) || !expect(text, pos, ':') ||
      !read_number(text, pos, 2, m) || !expect(text, pos, ':') || !read_number(text, pos, 2, s) ||
      pos != text.size() || h > 23 || m > 59 || s > 59) {
    return std::nullopt;
  }
  // E.g. "1970-01-02 01:00:05" gives 86400 + 3600 + 5 = 90005.
  return Timestamp{*days * 86400 + h * 3600 + m * 60 + s, 0};
}

std::string format_date(const Timestamp& t) {
  Civil c = civil_from_days(t.days());
  char buf[48];
  // The magnitude is padded to four digits after the sign, so year -44 prints "-0044" and year
  // 12345 prints "+12345".
  const char* sign = c.year < 0 ? "-" : c.year > 9999 ? "+" : "";
  long long year = c.year < 0 ? -c.year : c.year;
  std::snprintf(buf, sizeof buf, "%s%04lld-%02d-%02d", sign, year, static_cast<int>(c.month),
                static_cast<int>(c.day));
  return buf;
}

}  // namespace vorn::analytics
