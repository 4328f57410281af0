// Column: the vector type of large numeric columns (panel-wide results, output columns). Its
// allocator leaves elements uninitialised on resize, because every row is written by its
// producer: the pages are then first touched by the worker threads that fill them, in parallel,
// instead of being zeroed and filled by the calling thread.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace vorn {

template <class T>
struct ColumnAllocator {
  using value_type = T;
  ColumnAllocator() = default;
  template <class U>
  ColumnAllocator(const ColumnAllocator<U>&) noexcept {}  // NOLINT implicit

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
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
  bool operator==(const ColumnAllocator<U>&) const noexcept {
    return true;
  }
};

using Column = std::vector<double, ColumnAllocator<double>>;

}  // namespace vorn
