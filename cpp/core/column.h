// BigVector: the vector type of large, call-sized arrays (output and panel-wide columns, the
// weight kernels' results and group-ordered copies). Two choices, both measured on that path:
// - elements are left uninitialised on resize: every slot is written by its producer, so a zero
//   fill would be a wasted pass (and would take every page fault on the calling thread);
// - blocks of 4 MiB and more come from the block pool (core/block_pool.h), so a call reuses the
//   already-faulted blocks of earlier calls instead of paying the system's zero-fill again.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "core/block_pool.h"

namespace vorn {

template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) noexcept {}  // NOLINT implicit

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= block_pool::kPoolFrom) return static_cast<T*>(block_pool::take(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= block_pool::kPoolFrom) return block_pool::give(p, bytes);
    ::operator delete(p);
  }

  // Default-initialise (no zeroing) when no value is given.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const BigAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

using Column = BigVector<double>;

}  // namespace vorn
