#include "expr/registry.h"

#include "core/ci_key.h"

namespace vorn::expr {

Registry Registry::build(bool extensions_enabled) {
  Registry reg;
  if (extensions_enabled) {
    for (const Registration& rec : extension_registrations()) {
      std::string_view name = rec.name;
      if (size_t dot = name.find('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
      auto [it, inserted] = reg.factories_.try_emplace(unicode_lower(name), rec.factory);
      // A later record under the same key replaces the factory but keeps the first catalog row.
      if (!inserted) {
        it->second = rec.factory;
        continue;
      }
      reg.catalog_.push_back({rec.name, rec.type, rec.category, rec.description});
    }
  }
  for (const CatalogRow& row : core_catalog()) reg.catalog_.push_back(row);
  return reg;
}

Factory Registry::lookup(std::string_view key) const {
  auto it = factories_.find(std::string(key));
  return it == factories_.end() ? nullptr : it->second;
}

}  // namespace vorn::expr
