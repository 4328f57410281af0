// _compute_arrow: pyarrow.Table in, factor columns out.
#include <optional>
#include <string>
#include <vector>

#include "module/args.h"
#include "module/entries.h"
#include "module/errors.h"
#include "module/table_io.h"
#include "session/compute.h"

namespace vorn::module {

namespace {

constexpr const char* kParams[] = {"table", "factors", "factor_names", "fill_na_value", "output"};
// Only the first two parameters, "table" and "factors", are required; the other three keep the
// initial values below when they are not passed.
constexpr Signature kSignature{"_compute_arrow", kParams, 2};

// The GIL stays held throughout: the work runs on the worker pool while this thread waits.
PyObject* compute_arrow_impl(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* bound[std::size(kParams)];
  if (!bind_arguments(kSignature, args, nargs, kwnames, bound)) return nullptr;
  PyObject* table = bound[0];
  std::vector<std::string> factors;
  std::optional<std::vector<std::string>> factor_names;
  std::optional<double> fill_na_value;
  // export_output switches to pandas only for the exact string "pandas"; any other value,
  // including a typo, yields a pyarrow.Table.
  std::string output = "pyarrow";
  if (!convert_arg("factors", bound[1], factors) ||
      !convert_arg("factor_names", bound[2], factor_names) ||
      !convert_arg("fill_na_value", bound[3], fill_na_value) ||
      !convert_arg("output", bound[4], output)) {
    return nullptr;
  }

  // On failure, session_from_table has already set the Python error (pyarrow's own, RuntimeError,
  // ValueError or VornFactorError), so null is passed straight back.
  auto session = session_from_table(table, factors);
  if (!session) return nullptr;
  auto batch = session::compute(*session, factors, factor_names, fill_na_value);
  // Only the compute step's own errors are turned into VornFactorError here.
  if (!batch) return raise_factor_error(batch.error());
  // The batch is moved into export_output, which consumes it, so it is not used again after this
  // call.
  return export_output(std::move(batch).value(), output);
}

PyObject* compute_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    return compute_arrow_impl(args, nargs, kwnames);
  } catch (...) {
    // Turns any C++ exception, such as a bad_alloc during argument conversion or compute, into a
    // Python exception before control returns to CPython.
    return raise_from_current_exception();
  }
}

}  // namespace

const PyMethodDef kComputeArrowMethod = {
    "_compute_arrow", as_cfunction(&compute_arrow), METH_FASTCALL | METH_KEYWORDS,
    "_compute_arrow(table, factors, factor_names=None, fill_na_value=None, output=\"pyarrow\")\n"
    "--\n"
    "\n"
    "Compute factor expressions. Input/output are pyarrow.Table objects.\n"
    "\n"
    "The Python layer prepares the data (IO, validation, timestamp conversion); this function\n"
    "imports the table, concatenates its batches, groups the rows by symbol, computes every\n"
    "factor and exports the result, in that order."};

}  // namespace vorn::module
