// Checked allocation of arrays whose element count comes from outside or
// from a size computation. Counts are 64-bit whatever the build.
#ifndef ZX_ALLOC_H
#define ZX_ALLOC_H

#include <cstdint>
#include <cstdlib>
#include <limits>

#include <sys/mman.h>

#include "zx_build.h"

#ifndef ZX_ALLOC_FAULTS
#define ZX_ALLOC_FAULTS 0
#endif

// Largest element count the build can address with its index integer.
inline constexpr zx_i64 zx_count_limit() {
  return static_cast<zx_i64>(std::numeric_limits<zx_idx>::max());
}

// True when count elements of elem bytes may be allocated: the count is not
// negative, stays below 2^31 in the 32-bit builds (below 2^63 in the 64-bit
// build) and its byte length fits a size_t.
inline bool zx_count_ok(zx_i64 count, std::size_t elem) {
  if (count < 0 || count > zx_count_limit()) return false;
  return static_cast<std::uint64_t>(count) <= std::numeric_limits<std::size_t>::max() / elem;
}

#if ZX_ALLOC_FAULTS
// Test-only builds: answers whether the next allocation is to fail. Defined by
// the test program; the shipped libraries are built without it.
bool zx_alloc_fault_next();
#define ZX_ALLOC_FAULT() zx_alloc_fault_next()
#else
#define ZX_ALLOC_FAULT() false
#endif

// A large array is mapped fresh and touched page by page: the kernel is
// asked to back its whole 2 MiB stretches with huge pages, which takes far
// fewer page faults. Only a hint; where it is not taken nothing changes.
inline void* zx_advise_huge(void* p, std::size_t bytes) {
  const std::uintptr_t huge = std::uintptr_t(2) << 20;
  if (p == nullptr || bytes < 4 * huge) return p;
  const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
  if (e > a) madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
  return p;
}

// count elements of elem bytes, at least one element so that an empty array
// is not mistaken for a lack of memory; null when the count is invalid or the
// memory is not there.
inline void* zx_alloc_bytes(zx_i64 count, std::size_t elem) {
  if (!zx_count_ok(count, elem) || ZX_ALLOC_FAULT()) return nullptr;
  std::size_t bytes = static_cast<std::size_t>(count) * elem;
  return zx_advise_huge(std::malloc(bytes == 0 ? elem : bytes), bytes);
}

// The same, zero-filled by the allocator.
inline void* zx_calloc_bytes(zx_i64 count, std::size_t elem) {
  if (!zx_count_ok(count, elem) || ZX_ALLOC_FAULT()) return nullptr;
  void* p = std::calloc(count == 0 ? 1 : static_cast<std::size_t>(count), elem);
  return zx_advise_huge(p, static_cast<std::size_t>(count) * elem);
}

template <class T> inline T* zx_alloc(zx_i64 count) {
  return static_cast<T*>(zx_alloc_bytes(count, sizeof(T)));
}

template <class T> inline T* zx_calloc(zx_i64 count) {
  return static_cast<T*>(zx_calloc_bytes(count, sizeof(T)));
}

#endif  // ZX_ALLOC_H
