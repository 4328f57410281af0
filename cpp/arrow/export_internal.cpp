/*
 * Builds the C structures of exported schemas and arrays around heap private data that owns what
 * their pointers reference: format and name strings, buffer and child pointer vectors, the
 * dictionary node and a shared owner of the value memory. make_schema and make_array fill a
 * caller's struct, while new_schema and new_array wrap them to make child and dictionary nodes.
 * release_node tears a tree down recursively from whichever node is released.
 */
#include "arrow/export_internal.h"

#include <cstdint>
#include <utility>

namespace vorn::arrow::internal {

namespace {

struct SchemaPrivate {
  // The struct's format and name point at these strings, so they must live as long as the node.
  std::string format;
  std::string name;
  std::vector<ArrowSchema*> children;
  ArrowSchema* dictionary = nullptr;
};

struct ArrayPrivate {
  std::vector<const void*> buffers;
  std::vector<ArrowArray*> children;
  ArrowArray* dictionary = nullptr;
  // Keeps the memory behind buffers alive; type-erased so any holder works.
  std::shared_ptr<const void> owner;
};

// Releases an exported node (ArrowSchema or ArrowArray) built here. A child whose release is
// already null was moved out by the consumer; only its node is ours.
template <class Node, class Private>
void release_node(Node* node) {
  auto* priv = static_cast<Private*>(node->private_data);
  for (Node* child : priv->children) {
    // A child whose release is null was moved out and its contents belong to the consumer, but the
    // heap node itself is still deleted here.
    if (child->release != nullptr) child->release(child);
    delete child;
  }
  if (priv->dictionary != nullptr) {
    if (priv->dictionary->release != nullptr) priv->dictionary->release(priv->dictionary);
    delete priv->dictionary;
  }
  delete priv;
  // Marks the node released, as the interface requires.
  node->release = nullptr;
}

}  // namespace

const void* empty_buffer() {
  // Zero-filled and 64-byte aligned, shared by every empty buffer.
  alignas(64) static const uint8_t kEmpty[64] = {};
  return kEmpty;
}

void make_schema(ArrowSchema* out, std::string format, std::string name, int64_t flags,
                 std::vector<ArrowSchema*> children, ArrowSchema* dictionary) {
  auto* priv = new SchemaPrivate{std::move(format), std::move(name), std::move(children),
                                 dictionary};
  out->format = priv->format.c_str();
  out->name = priv->name.c_str();
  out->metadata = nullptr;
  out->flags = flags;
  out->n_children = static_cast<int64_t>(priv->children.size());
  // Null when there are no children, since data() of an empty vector need not be null.
  out->children = priv->children.empty() ? nullptr : priv->children.data();
  out->dictionary = priv->dictionary;
  out->release = &release_node<ArrowSchema, SchemaPrivate>;
  out->private_data = priv;
}

void make_array(ArrowArray* out, int64_t length, std::vector<const void*> buffers,
                std::shared_ptr<const void> owner, std::vector<ArrowArray*> children,
                ArrowArray* dictionary) {
  auto* priv = new ArrayPrivate{std::move(buffers), std::move(children), dictionary,
                                std::move(owner)};
  out->length = length;
  out->null_count = 0;
  out->offset = 0;
  out->n_buffers = static_cast<int64_t>(priv->buffers.size());
  out->n_children = static_cast<int64_t>(priv->children.size());
  out->buffers = priv->buffers.data();
  out->children = priv->children.empty() ? nullptr : priv->children.data();
  out->dictionary = priv->dictionary;
  out->release = &release_node<ArrowArray, ArrayPrivate>;
  out->private_data = priv;
}

ArrowSchema* new_schema(std::string format, std::string name, int64_t flags,
                        std::vector<ArrowSchema*> children, ArrowSchema* dictionary) {
  // Value-initialised, so every field is zero before make_schema fills it.
  auto* node = new ArrowSchema{};
  make_schema(node, std::move(format), std::move(name), flags, std::move(children), dictionary);
  return node;
}

ArrowArray* new_array(int64_t length, std::vector<const void*> buffers,
                      std::shared_ptr<const void> owner, std::vector<ArrowArray*> children,
                      ArrowArray* dictionary) {
  auto* node = new ArrowArray{};
  make_array(node, length, std::move(buffers), std::move(owner), std::move(children), dictionary);
  return node;
}

}  // namespace vorn::arrow::internal
