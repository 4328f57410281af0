// utils.ts_norm: one record batch in (Arrow PyCapsule protocol or pyarrow.RecordBatch), the
// normalised signal out. The weight builders live in weights_entries.cpp.
#include <iterator>
#include <string>

#include "module/batch_intake.h"
#include "module/args.h"
#include "module/entries.h"
#include "module/errors.h"

namespace vorn::module {

namespace {

constexpr const char* kTsNormParams[] = {"batch", "factor", "methods"};
constexpr Signature kTsNormSignature{"ts_norm", kTsNormParams, std::size(kTsNormParams)};

// Binds the arguments and takes the batch in; the normalisation kernel is not wired yet.
PyObject* ts_norm(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) try {
  PyObject* bound[std::size(kTsNormParams)];
  if (!bind_arguments(kTsNormSignature, args, nargs, kwnames, bound)) return nullptr;
  auto batch = import_record_batch(bound[0]);
  if (!batch) return nullptr;
  return raise_factor_error(FactorError::eval("ts_norm is not available yet"));
} catch (...) {
  return raise_from_current_exception();
}

}  // namespace

const PyMethodDef kTsNormMethod = {"ts_norm", as_cfunction(&ts_norm),
                                   METH_FASTCALL | METH_KEYWORDS,
                                   "ts_norm(batch, factor, methods)\n--\n\n"};

}  // namespace vorn::module
