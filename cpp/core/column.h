// BigVector: the vector type of large, call-sized arrays (output and panel-wide columns, the
// weight kernels' results and group-ordered copies), which are fresh memory on every call. Two
// choices, both measured on that path:
// - elements are left uninitialised on resize: every slot is written by its producer, so a zero
//   fill would be a wasted pass (and would take every page fault on the calling thread);
// - blocks of 4 MiB and more are advised to use transparent huge pages: pages the allocator has
//   not handed out before then fault once per 2 MiB instead of once per 4 KiB, several times
//   cheaper for a batch-sized array. Memory the allocator reuses faults not at all. (Where huge
//   pages are unavailable the advice is ignored.)
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace vorn {

template <class T>
struct BigAllocator {
  using value_type = T;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kAdviseFrom = std::size_t{4} << 20;

  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) noexcept {}  // NOLINT implicit

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    auto* block = static_cast<T*>(::operator new(bytes));
    if (bytes >= kAdviseFrom) {
      // The whole huge pages inside the block; the partial ones at its ends keep 4 KiB pages.
      const auto start = reinterpret_cast<std::uintptr_t>(block);
      const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
      const std::uintptr_t last = (start + bytes) / kHugePage * kHugePage;
      if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    return block;
  }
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
  bool operator==(const BigAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

using Column = BigVector<double>;

}  // namespace vorn
