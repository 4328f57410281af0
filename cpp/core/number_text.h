// Number formatting for messages: shortest round-trip text, integers without a fraction
// ("2.5", "-1", "3", "NaN", "inf", "-inf").
#pragma once

#include <string>

namespace vorn {

std::string format_number(double value);

}  // namespace vorn
