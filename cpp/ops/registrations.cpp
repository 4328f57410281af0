#include "expr/registry.h"

namespace vorn::expr {

// Operator families append their records here, in catalog order.
std::span<const Registration> extension_registrations() { return {}; }

}  // namespace vorn::expr
