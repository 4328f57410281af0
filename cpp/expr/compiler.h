// The compile entry: expression text -> shared CompiledExpr, through a per-Session cache.
#pragma once

#include <memory>
#include <string>

#include "core/error.h"
#include "expr/node.h"
#include "expr/registry.h"

namespace vorn::expr {

using CompiledPtr = std::shared_ptr<const CompiledExpr>;

// Concurrent map from expression text (exact bytes) to its program, tagged with the registry size
// at compile time. Safe to use from several threads.
class CompileCache {
 public:
  CompileCache();
  ~CompileCache();
  CompileCache(const CompileCache&) = delete;
  CompileCache& operator=(const CompileCache&) = delete;
  CompiledPtr find(const std::string& text, size_t tag) const;
  void store(const std::string& text, size_t tag, CompiledPtr program);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct CompileContext {
  const Registry* registry = nullptr;  // nullptr: no extension operators
  CompileCache* cache = nullptr;       // nullptr: no caching
};

Result<CompiledPtr> compile(const CompileContext& context, const std::string& text);

// Compiles without any cache (tokenize, parse with resolution, required fields, warm-up).
Result<CompiledPtr> compile_uncached(const Registry* registry, const std::string& text);

}  // namespace vorn::expr
