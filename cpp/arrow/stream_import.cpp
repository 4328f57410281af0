/*
 * Pulls the schema and then each batch from a C stream into an ImportedTable, stopping at the
 * first batch that comes back released. The guard releases the stream on every return path.
 * check_batches walks the batches in order and reports the first layout problem as a Concat error.
 */
#include "arrow/stream_import.h"

#include <cstring>
#include <utility>

namespace vorn::arrow {

namespace {

// Releases the stream when the import returns, whatever the path.
struct StreamGuard {
  ArrowArrayStream* stream;
  // The release check skips a stream the producer has already released, so this guard calls
  // release at most once.
  ~StreamGuard() {
    if (stream->release != nullptr) stream->release(stream);
  }
};

// Prefers the producer's own message; a missing or empty one falls back to the numeric code
// followed by its strerror text.
std::string last_error(ArrowArrayStream* stream, int code) {
  const char* text = stream->get_last_error != nullptr ? stream->get_last_error(stream) : nullptr;
  if (text != nullptr && *text != '\0') return text;
  return std::string("error code ") + std::to_string(code) + " (" + std::strerror(code) + ")";
}

}  // namespace

Result<ImportedTable, ArrowIoError> import_stream(ArrowArrayStream* stream) {
  using Kind = ArrowIoError::Kind;
  if (stream == nullptr || stream->release == nullptr) {
    return ArrowIoError{Kind::Ffi, "the stream is released"};
  }
  // Built only after the null check, because its destructor dereferences the stream.
  StreamGuard guard{stream};

  ArrowSchema raw_schema{};
  if (int code = stream->get_schema(stream, &raw_schema); code != 0) {
    return ArrowIoError{Kind::Ffi, last_error(stream, code)};
  }
  // Ownership moves into the table's schema holder before the checks below, so a rejected schema
  // is still released on return.
  OwnedSchema schema = take_schema(&raw_schema);
  if (schema->release == nullptr) {
    return ArrowIoError{Kind::Ffi, "the stream returned a released schema"};
  }
  if (schema->format == nullptr || std::strcmp(schema->format, "+s") != 0) {
    return ArrowIoError{Kind::Ffi, "the stream schema is not a struct"};
  }

  ImportedTable table(std::move(schema));
  for (;;) {
    ArrowArray raw_batch{};
    if (int code = stream->get_next(stream, &raw_batch); code != 0) {
      // Batches already added are released by the table's destructor when this error return drops
      // it.
      return ArrowIoError{Kind::Read, last_error(stream, code)};
    }
    if (raw_batch.release == nullptr) break;  // end of stream
    table.add_struct_batch(take_array(&raw_batch));
  }
  return table;
}

Status<ArrowIoError> check_batches(const ImportedTable& table) {
  for (size_t batch = 0; batch < table.num_batches(); ++batch) {
    if (auto problem = table.layout_problem(batch)) {
      return ArrowIoError{ArrowIoError::Kind::Concat, *problem};
    }
  }
  return Ok{};
}

}  // namespace vorn::arrow
