#include "core/block_pool.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vorn::block_pool {
namespace {

constexpr std::size_t kGranule = std::size_t{2} << 20;

// Sizes are rounded up to 2 MiB so that near sizes share blocks; the rounding is address space
// only, as pages nobody touches are never faulted in.
std::size_t rounded(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

std::size_t bound() {
  static const std::size_t value = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t gib = std::size_t{1} << 30;
    if (pages <= 0 || page <= 0) return gib;
    return std::min(gib, static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) / 16);
  }();
  return value;
}

struct Pool {
  std::mutex mutex;
  std::deque<std::pair<std::size_t, void*>> blocks;  // (rounded size, block), oldest first
  std::size_t kept = 0;
};

Pool& pool() {
  static Pool* instance = new Pool;  // never destroyed: blocks may come back during exit
  return *instance;
}

}  // namespace

void* take(std::size_t bytes) {
  const std::size_t size = rounded(bytes);
  {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    // The newest block of the size: the likeliest to be in cache still.
    for (auto it = p.blocks.rbegin(); it != p.blocks.rend(); ++it) {
      if (it->first != size) continue;
      void* block = it->second;
      p.blocks.erase(std::next(it).base());
      p.kept -= size;
      return block;
    }
  }
  return ::operator new(size);
}

void give(void* block, std::size_t bytes) noexcept {
  const std::size_t size = rounded(bytes);
  std::vector<void*> released;
  {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (size <= bound()) {
      try {
        released.reserve(p.blocks.size());
        while (p.kept + size > bound()) {
          released.push_back(p.blocks.front().second);
          p.kept -= p.blocks.front().first;
          p.blocks.pop_front();
        }
        p.blocks.emplace_back(size, block);
        p.kept += size;
        block = nullptr;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  // Outside the lock: returning memory to the system can take a while.
  for (void* old : released) ::operator delete(old);
  ::operator delete(block);
}

}  // namespace vorn::block_pool
