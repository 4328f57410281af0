/*
 * Builds a FactorData by checking each field's length against the dates, then storing it in a map
 * keyed without regard to case. Lookups go through that same case-insensitive key.
 */
#include "core/factor_data.h"

namespace vorn {

Result<FactorData> FactorData::make(TimestampBuffer dates,
                                    std::vector<std::pair<std::string, DoubleBuffer>> fields) {
  FactorData fd;
  fd.dates_ = std::move(dates);
  for (auto& [name, values] : fields) {
    // The first mismatched field ends the build, and the fields stored so far are dropped along
    // with fd.
    if (values->size() != fd.dates_->size()) {
      return FactorError::argument("FactorData::new", "field '" + name + "' has length " +
                                                          std::to_string(values->size()) +
                                                          " but dates has length " +
                                                          std::to_string(fd.dates_->size()));
    }
    // insert_or_assign keeps the existing key and replaces its values, so "Close" followed by
    // "close" keeps the key "Close" with the second buffer.
    fd.fields_.insert_or_assign(CiKey(std::move(name)), std::move(values));
  }
  return fd;
}

const DoubleBuffer* FactorData::field(const std::string& normalized_name) const {
  auto it = fields_.find(CiKey(normalized_name));
  return it == fields_.end() ? nullptr : &it->second;
}

}  // namespace vorn
