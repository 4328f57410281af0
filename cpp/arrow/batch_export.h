// Exporting the compute pipeline's output as an ArrowArrayStream that yields one record batch:
// "dt" Timestamp(ns), "symbol" Dictionary(Int32, Utf8), then one Float64 column per factor.
#pragma once

#include "arrow/c_abi.h"
#include "core/error.h"
#include "session/compute.h"

namespace vorn::arrow {

// Fills `out` with a stream that owns `batch` (zero-copy: the arrays point into its vectors).
// get_schema may be called any number of times; get_next yields the batch once, then the end.
// Ownership: on success the caller owns `out` and must release it or hand it to a consumer that
// does (pyarrow's import takes it over). On failure `out` is left released and nothing leaks.
// Errors: a factor column whose length differs from the key columns', or dictionary text beyond
// Utf8's 2 GiB, as FactorError::eval("Arrow error: ...").
Status<> export_batch_stream(session::OutputBatch batch, ArrowArrayStream* out);

}  // namespace vorn::arrow
