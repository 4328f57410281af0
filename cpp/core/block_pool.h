// The process-wide pool of large blocks behind BigVector. Fresh memory from the system costs a
// page fault and a kernel zero-fill per page on first touch, as much as writing the block once
// more; a batch of factors over millions of rows allocates hundreds of MiB of such blocks per
// call, and the next call of the same shape asks for the same sizes again. Freed blocks are kept
// (up to a bound) and handed out again, already faulted in.
#pragma once

#include <cstddef>

namespace vorn::block_pool {

// Blocks below this size go straight to the allocator.
inline constexpr std::size_t kPoolFrom = std::size_t{4} << 20;

// A block of at least `bytes` (>= kPoolFrom): a kept block whose size fits, or a fresh one.
// Throws std::bad_alloc when memory is exhausted. (Fresh blocks keep the system's default pages:
// asking for transparent huge pages made first calls about twice as slow, the kernel zeroing and
// compacting 2 MiB pages on the faulting thread.)
void* take(std::size_t bytes);

// Returns a block from take() with the same `bytes`. The pool keeps at most min(1 GiB, 1/16 of
// physical memory); to make room it releases its oldest blocks to the system first.
void give(void* block, std::size_t bytes) noexcept;

}  // namespace vorn::block_pool
