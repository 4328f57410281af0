/*
 * Builds and serves the per-call session. The panel and operator registry are fixed at build time,
 * and programs compile through the session's cache. Key columns are built on the first keys() call
 * and then shared. fields_read_by compiles uncached against a fresh registry, with no session, to
 * list the fields the texts read.
 */
#include "session/session.h"

#include <tbb/parallel_for.h>

#include "core/ci_key.h"

namespace vorn::session {

Session::Session(eval::Panel panel, expr::Registry registry)
    : panel_(std::move(panel)), registry_(std::move(registry)) {}

const std::shared_ptr<const KeyColumns>& Session::keys() const {
  if (keys_) return keys_;
  auto keys = std::make_shared<KeyColumns>();
  keys->dt.resize(panel_.total_rows());
  keys->symbol_keys.resize(panel_.total_rows());
  keys->symbols.reserve(panel_.size());
  for (const auto& inst : panel_.instruments()) keys->symbols.push_back(inst.symbol);
  // Each instrument writes only its own rows [start, start + rows), so the parallel loop needs no
  // locking; its position k becomes its symbol key.
  tbb::parallel_for(size_t{0}, panel_.size(), [&](size_t k) {
    const auto& inst = panel_.at(k);
    const auto& dates = *inst.data.dates();
    for (size_t row = 0; row < dates.size(); ++row) {
      keys->dt[inst.start + row] = dates[row].to_nanos();
      keys->symbol_keys[inst.start + row] = static_cast<int32_t>(k);
    }
  });
  keys_ = std::move(keys);
  return keys_;
}

Result<std::unique_ptr<Session>> Session::build(
    std::vector<std::pair<std::string, FactorData>> instruments, SessionConfig config) {
  // Symbol keys are int32 positions, so more than INT32_MAX instruments cannot be keyed.
  if (instruments.size() > static_cast<size_t>(INT32_MAX))
    return FactorError::eval("too many instruments for 32-bit symbol keys");
  eval::Panel panel(std::move(instruments));
  expr::Registry registry = expr::Registry::build(config.extensions_enabled);
  return std::unique_ptr<Session>(new Session(std::move(panel), std::move(registry)));
}

Result<std::unordered_set<std::string>> fields_read_by(const std::vector<std::string>& texts,
                                                       SessionConfig config) {
  expr::Registry registry = expr::Registry::build(config.extensions_enabled);
  std::unordered_set<std::string> fields;
  for (const std::string& text : texts) {
    VORN_TRY(expr::CompiledPtr program, expr::compile_uncached(&registry, text));
    for (const std::string& name : program->fields) {
      // Names are normalised and then case-folded, so spellings that differ only in case collapse
      // to one entry in the set.
      fields.insert(fold_case(normalize_field_name(name)));
    }
  }
  return fields;
}

Result<expr::CompiledPtr> Session::compile(const std::string& text) {
  expr::CompileContext context{&registry_, &cache_};
  return expr::compile(context, text);
}

}  // namespace vorn::session
