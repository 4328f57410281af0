#include "core/number_text.h"

#include <charconv>
#include <cmath>

namespace vorn {

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, res.ptr);
  // Shortest form may use an exponent; print integral values plainly the way messages expect.
  if (value == std::trunc(value) && std::fabs(value) < 1e16) {
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.assign(buf, res.ptr);
  }
  return out;
}

}  // namespace vorn
