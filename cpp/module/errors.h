// The module's exception class and the turning of error values into Python exceptions. Every
// helper here sets the Python error indicator and returns null, so entry points can
// `return raise_...(...)`.
#pragma once

#include "core/error.h"
#include "module/py_ref.h"

namespace vorn::module {

// VornFactorError (a RuntimeError subclass), created on first use and kept for the process.
// Borrowed reference; null with a Python error set if the class cannot be created.
PyObject* vorn_factor_error();

// Raises VornFactorError with the error's display text.
PyObject* raise_factor_error(const FactorError& error);

// Raises VornFactorError with `message` as is.
PyObject* raise_vorn_error(const std::string& message);

// Raises `type` with `message`.
PyObject* raise(PyObject* type, const std::string& message);

// Turns a C++ exception escaping an entry point into a Python one (MemoryError for bad_alloc).
PyObject* raise_from_current_exception();

}  // namespace vorn::module
