#include "session/session.h"

namespace vorn::session {

Session::Session(eval::Panel panel, expr::Registry registry)
    : panel_(std::move(panel)), registry_(std::move(registry)) {
  auto keys = std::make_shared<KeyColumns>();
  keys->dt.reserve(panel_.total_rows());
  keys->symbol_keys.reserve(panel_.total_rows());
  for (size_t k = 0; k < panel_.size(); ++k) {
    const auto& inst = panel_.at(k);
    keys->symbols.push_back(inst.symbol);
    for (const Timestamp& t : *inst.data.dates()) {
      keys->dt.push_back(t.to_nanos());
      keys->symbol_keys.push_back(static_cast<int32_t>(k));
    }
  }
  keys_ = std::move(keys);
}

Result<std::unique_ptr<Session>> Session::build(
    std::vector<std::pair<std::string, FactorData>> instruments, SessionConfig config) {
  if (instruments.size() > static_cast<size_t>(INT32_MAX))
    return FactorError::eval("too many instruments for 32-bit symbol keys");
  eval::Panel panel(std::move(instruments));
  expr::Registry registry = expr::Registry::build(config.extensions_enabled);
  return std::unique_ptr<Session>(new Session(std::move(panel), std::move(registry)));
}

Result<expr::CompiledPtr> Session::compile(const std::string& text) {
  expr::CompileContext context{&registry_, &cache_};
  return expr::compile(context, text);
}

}  // namespace vorn::session
