// Building exported ArrowSchema / ArrowArray nodes whose memory we own. Every node gets its own
// release callback: releasing a node releases its children and dictionary first (unless the
// consumer moved them out, leaving them marked released), then frees the node's private data.
// Arrays keep their value buffers alive through a shared owner, so a child moved out of its
// parent stays valid after the parent is released.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arrow/c_abi.h"

namespace vorn::arrow::internal {

// A valid, aligned address for zero-length buffers (some consumers refuse null data pointers).
const void* empty_buffer();

// Fills `out` (which must be released or uninitialised) with a schema node taking ownership of
// `children` and `dictionary` (heap nodes built by this function's callers, or null).
void make_schema(ArrowSchema* out, std::string format, std::string name, int64_t flags,
                 std::vector<ArrowSchema*> children = {}, ArrowSchema* dictionary = nullptr);

// Fills `out` with an array node with no nulls. `buffers` are borrowed from `owner`, which the
// node keeps alive until released.
void make_array(ArrowArray* out, int64_t length, std::vector<const void*> buffers,
                std::shared_ptr<const void> owner, std::vector<ArrowArray*> children = {},
                ArrowArray* dictionary = nullptr);

// Heap nodes for children and dictionaries; their parents delete them.
ArrowSchema* new_schema(std::string format, std::string name, int64_t flags,
                        std::vector<ArrowSchema*> children = {}, ArrowSchema* dictionary = nullptr);
ArrowArray* new_array(int64_t length, std::vector<const void*> buffers,
                      std::shared_ptr<const void> owner, std::vector<ArrowArray*> children = {},
                      ArrowArray* dictionary = nullptr);

}  // namespace vorn::arrow::internal
