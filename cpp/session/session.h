// Session: the per-call state every entry point builds: the panel of instruments (sorted by
// symbol, output row ranges, date groups), the output key columns, the operator registry and
// catalog, and the compile cache.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/column.h"
#include "core/error.h"
#include "core/factor_data.h"
#include "eval/panel.h"
#include "expr/compiler.h"
#include "expr/registry.h"

namespace vorn::session {

struct SessionConfig {
  bool extensions_enabled = true;
};

// Output key columns, in output row order.
struct KeyColumns {
  BigVector<int64_t> dt;           // nanoseconds since the epoch (0 on overflow)
  BigVector<int32_t> symbol_keys;  // instrument position
  std::vector<std::string> symbols;  // dictionary: sorted symbols
};

// The fields the expressions read, normalised and case-folded (so that only those columns need
// reading); fails with the first compile error, as compiling them in a Session would.
Result<std::unordered_set<std::string>> fields_read_by(const std::vector<std::string>& texts,
                                                       SessionConfig config = {});

class Session {
 public:
  static Result<std::unique_ptr<Session>> build(
      std::vector<std::pair<std::string, FactorData>> instruments, SessionConfig config = {});

  const eval::Panel& panel() const { return panel_; }
  const expr::Registry& registry() const { return registry_; }
  // Built on first use (the IC analysis never needs them); call from one thread.
  const std::shared_ptr<const KeyColumns>& keys() const;
  Result<expr::CompiledPtr> compile(const std::string& text);

 private:
  Session(eval::Panel panel, expr::Registry registry);
  eval::Panel panel_;
  expr::Registry registry_;
  expr::CompileCache cache_;
  mutable std::shared_ptr<const KeyColumns> keys_;
};

}  // namespace vorn::session
