// The error value of the utils kernels. Every such error reaches Python as ValueError with
// `message` as its text; the helpers add the two prefixes the messages share.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn::utils {

struct UtilsError {
  std::string message;
};

template <class T>
using UtilsResult = Result<T, UtilsError>;
using UtilsStatus = Status<UtilsError>;

// "invalid parameter: {what}" — a bad scalar argument.
inline UtilsError invalid_parameter(std::string_view what) {
  return {"invalid parameter: " + std::string(what)};
}

// "schema error: {what}" — a bad column content.
inline UtilsError schema_error(std::string_view what) {
  return {"schema error: " + std::string(what)};
}

}  // namespace vorn::utils
