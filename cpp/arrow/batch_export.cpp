/*
 * Exports an OutputBatch as an Arrow stream with one struct-typed record batch.
 * export_batch_stream checks that every column has the key columns' row count, builds the Utf8
 * dictionary's offsets and bytes from the symbol list, and moves everything into a BatchData
 * shared by the stream state and every exported array node. The schema and the array tree are
 * built afresh on each callback, and get_next hands out the batch only on its first successful
 * call.
 */
#include "arrow/batch_export.h"

#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "arrow/export_internal.h"

namespace vorn::arrow {

namespace {

// Everything the exported arrays point into; shared by all array nodes of the batch.
struct BatchData {
  // Every array node holds a shared_ptr to this, so buffers stay valid until the stream and every
  // array taken from it are released.
  session::OutputBatch batch;
  // symbols.size() + 1 offsets starting at 0; symbol i spans [offsets[i], offsets[i + 1]) of
  // dictionary_bytes.
  std::vector<int32_t> dictionary_offsets;
  std::string dictionary_bytes;
};

const void* data_or_empty(const void* data, size_t size) {
  return size == 0 ? internal::empty_buffer() : data;
}

struct StreamState {
  std::shared_ptr<const BatchData> data;
  // Set only after a batch was built, so a failed get_next can be retried.
  bool delivered = false;
  // Storage for the text get_last_error returns; it stays valid until a later failure overwrites
  // it.
  std::string last_error;
};

void fill_schema(const BatchData& data, ArrowSchema* out) {
  using internal::new_schema;
  std::vector<ArrowSchema*> children;
  children.reserve(2 + data.batch.factors.size());
  // Nanosecond timestamps without a time zone, not nullable.
  children.push_back(new_schema("tsn:", "dt", 0));
  // Int32 dictionary keys over a nullable Utf8 dictionary.
  children.push_back(new_schema("i", "symbol", 0, {}, new_schema("u", "", ARROW_FLAG_NULLABLE)));
  for (const auto& [name, values] : data.batch.factors) {
    children.push_back(new_schema("g", name, ARROW_FLAG_NULLABLE));
  }
  internal::make_schema(out, "+s", "", 0, std::move(children));
}

void fill_array(const std::shared_ptr<const BatchData>& data, ArrowArray* out) {
  using internal::new_array;
  const session::KeyColumns& keys = *data->batch.keys;
  const auto rows = static_cast<int64_t>(keys.dt.size());
  std::vector<ArrowArray*> children;
  children.reserve(2 + data->batch.factors.size());
  children.push_back(
      new_array(rows, {nullptr, data_or_empty(keys.dt.data(), keys.dt.size())}, data));
  // Three buffers for Utf8: no validity, int32 offsets, then bytes; the offsets are never empty,
  // since they start with a 0.
  ArrowArray* dictionary = new_array(
      static_cast<int64_t>(keys.symbols.size()),
      {nullptr, data->dictionary_offsets.data(),
       data_or_empty(data->dictionary_bytes.data(), data->dictionary_bytes.size())},
      data);
  children.push_back(new_array(
      rows, {nullptr, data_or_empty(keys.symbol_keys.data(), keys.symbol_keys.size())}, data, {},
      dictionary));
  for (const auto& [name, values] : data->batch.factors) {
    children.push_back(
        new_array(rows, {nullptr, data_or_empty(values.data(), values.size())}, data));
  }
  // The struct node has only a null validity buffer; its columns are its children.
  internal::make_array(out, rows, {nullptr}, data, std::move(children));
}

// Callbacks report std::bad_alloc as ENOMEM instead of unwinding into the consumer's C code.
int stream_get_schema(ArrowArrayStream* stream, ArrowSchema* out) {
  auto* state = static_cast<StreamState*>(stream->private_data);
  try {
    fill_schema(*state->data, out);
    return 0;
  } catch (const std::bad_alloc&) {
    state->last_error = "out of memory";
    return ENOMEM;
  }
}

int stream_get_next(ArrowArrayStream* stream, ArrowArray* out) {
  auto* state = static_cast<StreamState*>(stream->private_data);
  if (state->delivered) {
    // A released out marks the end of the stream for every call after the first success.
    out->release = nullptr;
    return 0;
  }
  try {
    fill_array(state->data, out);
    state->delivered = true;
    return 0;
  } catch (const std::bad_alloc&) {
    state->last_error = "out of memory";
    return ENOMEM;
  }
}

const char* stream_get_last_error(ArrowArrayStream* stream) {
  auto* state = static_cast<StreamState*>(stream->private_data);
  return state->last_error.empty() ? nullptr : state->last_error.c_str();
}

void stream_release(ArrowArrayStream* stream) {
  // Drops only the stream's reference; arrays already exported keep BatchData alive through their
  // own references.
  delete static_cast<StreamState*>(stream->private_data);
  stream->release = nullptr;
}

}  // namespace

Status<> export_batch_stream(session::OutputBatch batch, ArrowArrayStream* out) {
  // Leaves out released on every error return, so the caller has nothing to free.
  out->release = nullptr;
  if (!batch.keys) return FactorError::eval("Arrow error: the batch has no key columns");
  const size_t rows = batch.keys->dt.size();
  if (batch.keys->symbol_keys.size() != rows) {
    return FactorError::eval("Arrow error: symbol column has " +
                             std::to_string(batch.keys->symbol_keys.size()) + " rows, dt has " +
                             std::to_string(rows));
  }
  for (const auto& [name, values] : batch.factors) {
    if (values.size() != rows) {
      return FactorError::eval("Arrow error: column '" + name + "' has " +
                               std::to_string(values.size()) + " rows, dt has " +
                               std::to_string(rows));
    }
  }

  auto data = std::make_shared<BatchData>();
  data->dictionary_offsets.reserve(batch.keys->symbols.size() + 1);
  data->dictionary_offsets.push_back(0);
  for (const std::string& symbol : batch.keys->symbols) {
    data->dictionary_bytes += symbol;
    // Checked after each append because offsets are int32, so no pushed offset can exceed the
    // int32 maximum.
    if (data->dictionary_bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      return FactorError::eval("Arrow error: symbol dictionary exceeds 2 GiB of text");
    }
    data->dictionary_offsets.push_back(static_cast<int32_t>(data->dictionary_bytes.size()));
  }
  data->batch = std::move(batch);

  out->get_schema = &stream_get_schema;
  out->get_next = &stream_get_next;
  out->get_last_error = &stream_get_last_error;
  out->release = &stream_release;
  // Heap state freed by stream_release.
  out->private_data = new StreamState{std::move(data), false, {}};
  return Ok{};
}

}  // namespace vorn::arrow
