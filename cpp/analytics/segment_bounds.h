// Date texts of the IC summaries: segment bounds read from "%Y-%m-%d" (midnight) or
// "%Y-%m-%d %H:%M:%S", and record dates written as "%Y-%m-%d".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/timestamp.h"

namespace vorn::analytics {

// The instant a bound text names; nullopt (an open bound) when it fits neither format or names
// no calendar instant (e.g. "2021-02-30").
std::optional<Timestamp> parse_bound(std::string_view text);

// The timestamp's date; years outside 0..9999 carry an explicit sign.
std::string format_date(const Timestamp& t);

}  // namespace vorn::analytics
