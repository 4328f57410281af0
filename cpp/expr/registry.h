// The operator registry and catalog of one Session: extension operators by lower-cased name, and
// the catalog rows (extension rows first, in registration-list order, then the 63 core rows).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr/operator.h"

namespace vorn::expr {

struct CatalogRow {
  std::string_view name;
  std::string_view type;
  std::string_view category;
  std::string_view desc;
};

// The extension registration list, in catalog order (defined with the operator families).
std::span<const Registration> extension_registrations();

// The 63 core rows, in table order.
std::span<const CatalogRow> core_catalog();

class Registry {
 public:
  static Registry build(bool extensions_enabled);
  // key: lower-cased name without any dotted prefix; nullptr when unknown.
  Factory lookup(std::string_view key) const;
  // Number of extension keys: the compile cache's tag.
  size_t size() const { return factories_.size(); }
  const std::vector<CatalogRow>& catalog() const { return catalog_; }

 private:
  std::unordered_map<std::string, Factory> factories_;
  std::vector<CatalogRow> catalog_;
};

}  // namespace vorn::expr
