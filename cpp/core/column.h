// Column: the vector type of large numeric columns (panel-wide results, output columns). Its
// allocator leaves elements uninitialised on resize, because every row is written by its
// producer: the pages are then first touched by the worker threads that fill them, in parallel,
// instead of being zeroed and filled by the calling thread.
#pragma once

#include <sys/mman.h>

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

  static constexpr std::size_t kMapFrom = std::size_t{1} << 20;

  // Large blocks get their own mapping, so that populate_pages can fill in their pages in one
  // call instead of one page fault per 4 KiB when the column is first written.
  T* allocate(std::size_t n) {
    std::size_t bytes = n * sizeof(T);
    if (bytes < kMapFrom) return static_cast<T*>(::operator new(bytes));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    std::size_t bytes = n * sizeof(T);
    if (bytes < kMapFrom) {
      ::operator delete(p);
    } else {
      munmap(p, bytes);
    }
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
  bool operator==(const ColumnAllocator<U>&) const noexcept {
    return true;
  }
};

using Column = std::vector<double, ColumnAllocator<double>>;

// Fills in the pages of a column's own mapping ahead of the writes (best effort: kernels without
// MADV_POPULATE_WRITE leave it to page faults).
inline void populate_pages(Column& column) {
#ifdef MADV_POPULATE_WRITE
  std::size_t bytes = column.capacity() * sizeof(double);
  if (bytes >= ColumnAllocator<double>::kMapFrom) madvise(column.data(), bytes, MADV_POPULATE_WRITE);
#else
  (void)column;
#endif
}

}  // namespace vorn
