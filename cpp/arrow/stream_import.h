// Reading an ArrowArrayStream into an ImportedTable, and the check that stands in for
// concatenation: the batches stay separate chunks, but each must have the first batch's layout.
#pragma once

#include <string>

#include "arrow/c_abi.h"
#include "arrow/imported_table.h"
#include "core/error.h"

namespace vorn::arrow {

struct ArrowIoError {
  enum class Kind { Ffi, Read, Concat };
  Kind kind;
  std::string message;  // without the "Arrow FFI: " / "Arrow read: " / "concat: " prefix
};

// Reads the schema and every batch of `stream`, then releases the stream.
// Ownership: the stream is consumed on every path (success or error): on return it is released
// and `stream->release` is null. The schema and the batches move into the returned table.
// Errors: the schema cannot be read or is not a struct -> Ffi; a batch cannot be read -> Read
// (the text is the stream's get_last_error, or the error code when the stream gives none).
// Zero batches is not an error here; the caller decides.
Result<ImportedTable, ArrowIoError> import_stream(ArrowArrayStream* stream);

// Concat error naming the first batch whose columns do not match the schema's layout.
Status<ArrowIoError> check_batches(const ImportedTable& table);

}  // namespace vorn::arrow
