// Timestamp: a UTC calendar date-time with nanosecond precision and no time zone, stored as whole
// seconds since 1970-01-01T00:00:00 (floor) and a non-negative nanosecond part. Ordering is by
// date, second of day, then nanosecond, which is the lexicographic order of (secs, nanos).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace vorn {

struct Timestamp {
  int64_t secs = 0;   // seconds since the epoch, floor division
  int32_t nanos = 0;  // 0 .. 999'999'999

  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;

  // Days since 1970-01-01 (floor) and second of the day (0 .. 86'399).
  int64_t days() const { return secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400); }
  int64_t second_of_day() const { return secs - days() * 86400; }
  // Nanoseconds since the epoch; 0 when that count overflows 64 bits.
  int64_t to_nanos() const {
    int64_t out = 0;
    if (__builtin_mul_overflow(secs, int64_t{1'000'000'000}, &out)) return 0;
    if (__builtin_add_overflow(out, int64_t{nanos}, &out)) return 0;
    return out;
  }
};

struct TimestampHash {
  size_t operator()(const Timestamp& t) const noexcept {
    uint64_t h = static_cast<uint64_t>(t.secs) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(t.nanos)) + 0x7F4A7C159E3779B9ull + (h << 6) +
         (h >> 2);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Seconds from the epoch to the first and past the last representable calendar instant
// (-262143-01-01T00:00:00 and +262142-12-31T23:59:59).
inline constexpr int64_t kMinEpochSecs = -8334632851200LL;
inline constexpr int64_t kMaxEpochSecs = 8210298412799LL;

// Converts an epoch count in the given unit (1 = seconds ... 1e9 = nanoseconds per second) to a
// Timestamp; values outside the calendar range (years -262143 .. 262142) become the epoch.
// Inline so that a loop over one column divides by a constant unit, not a variable one.
inline Timestamp timestamp_from_epoch(int64_t value, int64_t units_per_second) {
  int64_t secs = value / units_per_second;
  int64_t rem = value % units_per_second;
  if (rem < 0) {
    secs -= 1;
    rem += units_per_second;
  }
  if (secs < kMinEpochSecs || secs > kMaxEpochSecs) return Timestamp{};
  return Timestamp{secs, static_cast<int32_t>(rem * (1'000'000'000 / units_per_second))};
}

}  // namespace vorn
