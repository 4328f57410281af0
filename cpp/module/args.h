// Argument binding and conversion for the fast-call entry points. Every parameter may be given
// positionally or by keyword. Conversions run in parameter order; a TypeError raised while
// converting is replaced by TypeError "argument '{name}': {original message}" whose cause is the
// original error; other errors (OverflowError from a negative unsigned) pass through unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "module/py_ref.h"

namespace vorn::module {

struct Signature {
  const char* function;               // named in binding errors as "{function}()"
  std::span<const char* const> names;  // parameters in order
  size_t required;                     // the first `required` parameters have no default
};

// Binds the call's arguments: bound[i] is parameter i (borrowed) or null when not given.
// `bound` holds sig.names.size() entries. False with TypeError set for too many positional
// arguments, an unknown keyword, a parameter given twice or a missing required one.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** bound);

// A dict argument (borrowed), distinct from "any object".
struct DictArg {
  PyObject* object = nullptr;
};

// Conversions: false with the Python error set (already wrapped with the parameter name).
// A null `value` (parameter not given) leaves `out` at its default and succeeds.
// str: a str instance. list of str: any sequence but a str, every item a str. double: float()
// semantics (__float__, then __index__). bool: bool or numpy.bool_, an int is refused. unsigned:
// __index__ into 0 .. 2^64-1. dict: a dict instance.
bool convert_arg(const char* name, PyObject* value, std::string& out);
bool convert_arg(const char* name, PyObject* value, std::vector<std::string>& out);
bool convert_arg(const char* name, PyObject* value, double& out);
bool convert_arg(const char* name, PyObject* value, bool& out);
bool convert_arg(const char* name, PyObject* value, uint64_t& out);
bool convert_arg(const char* name, PyObject* value, DictArg& out);

// Optional parameters: None or not given -> nullopt; anything else converted as T.
template <class T>
bool convert_arg(const char* name, PyObject* value, std::optional<T>& out) {
  if (value == nullptr || value == Py_None) {
    out.reset();
    return true;
  }
  T converted{};
  if (!convert_arg(name, value, converted)) return false;
  out = std::move(converted);
  return true;
}

}  // namespace vorn::module
