#include <vector>

#include "expr/registry.h"
#include "ops/talib_ops.h"

namespace vorn::expr {

// The extension families' records, concatenated in catalog order. Families add their span here.
std::span<const Registration> extension_registrations() {
  static const std::vector<Registration> all = [] {
    std::vector<Registration> records;
    for (std::span<const Registration> family : {ops::talib_registrations()}) {
      records.insert(records.end(), family.begin(), family.end());
    }
    return records;
  }();
  return all;
}

}  // namespace vorn::expr
