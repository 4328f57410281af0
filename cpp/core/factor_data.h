// FactorData: one instrument's rows: its timestamps and its numeric fields as 64-bit floats, all
// of the same length and in the instrument's stored row order. Buffers are shared and immutable.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ci_key.h"
#include "core/error.h"
#include "core/timestamp.h"

namespace vorn {

using DoubleBuffer = std::shared_ptr<const std::vector<double>>;
using TimestampBuffer = std::shared_ptr<const std::vector<Timestamp>>;

class FactorData {
 public:
  // Fields are (normalised name, values) in schema order; a later field whose name equals an
  // earlier one ignoring case provides the values, the earlier spelling stays the key.
  // Fails with an argument error ("FactorData::new") when a field's length differs from dates'.
  static Result<FactorData> make(TimestampBuffer dates,
                                 std::vector<std::pair<std::string, DoubleBuffer>> fields);

  size_t rows() const { return dates_->size(); }
  const TimestampBuffer& dates() const { return dates_; }
  // Looks a field up by normalised name, ignoring case; nullptr when absent.
  const DoubleBuffer* field(const std::string& normalized_name) const;
  const CiMap<DoubleBuffer>& fields() const { return fields_; }

 private:
  TimestampBuffer dates_;
  CiMap<DoubleBuffer> fields_;
};

}  // namespace vorn
