// The module's functions, one definition per entry-point file; init.cpp assembles the tables.
// All use METH_FASTCALL | METH_KEYWORDS and docstrings opening with their text signature.
#pragma once

#include "module/py_ref.h"

namespace vorn::module {

extern const PyMethodDef kComputeArrowMethod;
extern const PyMethodDef kAnalyzeIcArrowMethod;
extern const PyMethodDef kGetOperatorsMethod;

extern const PyMethodDef kTsNormMethod;
extern const PyMethodDef kCsSortingWeightsMethod;
extern const PyMethodDef kEventDrivenWeightsMethod;
extern const PyMethodDef kDirectExposureWeightsMethod;

using FastCall = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// PyMethodDef stores every function as PyCFunction; the flags tell CPython the real type.
inline PyCFunction as_cfunction(FastCall function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace vorn::module
