#include "core/timestamp.h"

namespace vorn {

namespace {
// Seconds from the epoch to the first and past the last representable calendar instant
// (-262143-01-01T00:00:00 and +262142-12-31T23:59:59).
constexpr int64_t kMinSecs = -8334632851200LL;
constexpr int64_t kMaxSecs = 8210298412799LL;
}  // namespace

int64_t Timestamp::to_nanos() const {
  int64_t out = 0;
  if (__builtin_mul_overflow(secs, int64_t{1'000'000'000}, &out)) return 0;
  if (__builtin_add_overflow(out, int64_t{nanos}, &out)) return 0;
  return out;
}

Timestamp timestamp_from_epoch(int64_t value, int64_t units_per_second) {
  int64_t secs = value / units_per_second;
  int64_t rem = value % units_per_second;
  if (rem < 0) {
    secs -= 1;
    rem += units_per_second;
  }
  if (secs < kMinSecs || secs > kMaxSecs) return Timestamp{};
  return Timestamp{secs, static_cast<int32_t>(rem * (1'000'000'000 / units_per_second))};
}

}  // namespace vorn
