// Splitting an imported table into one FactorData per instrument ("symbol"), with the timestamps
// of "dt" and every numeric field as 64-bit floats.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arrow/imported_table.h"
#include "core/error.h"
#include "core/factor_data.h"

namespace vorn::arrow {

// Instruments in order of first appearance in the table; each keeps its rows in table order (no
// sort by time). Errors (FactorError::eval), checked in this order: "dt" missing, "symbol"
// missing, "symbol" not Utf8/LargeUtf8, "dt" not a timestamp, two symbols equal ignoring letter
// case. Numeric fields are read as doubles, null slots as NaN; a 64-bit integer column holding a
// value beyond +-2^53 becomes all NaN (it has no exact double). Other column types are skipped.
// With `fields`, only the numeric columns whose normalised, case-folded name is in it are read
// (the fields the call's expressions use); without, all of them.
// The table's batches must have passed check_batches().
using FieldSet = std::unordered_set<std::string>;
Result<std::vector<std::pair<std::string, FactorData>>> split_instruments(
    const ImportedTable& table, const FieldSet* fields = nullptr);

// The checks of the key columns alone, in the order above (without the letter-case check).
Status<> check_key_columns(const ImportedTable& table);

}  // namespace vorn::arrow
