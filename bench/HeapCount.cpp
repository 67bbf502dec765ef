// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/HeapCount.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own entry points: the replacements below count and hand on to them. operator new
// of libstdc++ calls malloc, so it is counted too without a replacement of its own.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void Grow(std::size_t n) {
  const std::size_t live = gLive.fetch_add(n, std::memory_order_relaxed) + n;
  std::size_t peak = gPeak.load(std::memory_order_relaxed);
  while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
}

void Shrink(std::size_t n) { gLive.fetch_sub(n, std::memory_order_relaxed); }

void* Counted(void* p) {
  if (p) Grow(malloc_usable_size(p));
  return p;
}

}  // namespace

extern "C" {

void* malloc(std::size_t n) noexcept { return Counted(__libc_malloc(n)); }
void* calloc(std::size_t count, std::size_t n) noexcept { return Counted(__libc_calloc(count, n)); }
void free(void* p) noexcept {
  if (!p) return;
  Shrink(malloc_usable_size(p));
  __libc_free(p);
}
void* realloc(void* p, std::size_t n) noexcept {
  const std::size_t old = p ? malloc_usable_size(p) : 0;
  void* q = __libc_realloc(p, n);
  if (q) {
    // A moved block exists twice for a moment: count the new one before the old one goes.
    Grow(malloc_usable_size(q));
    Shrink(old);
  } else if (p && n == 0) {
    Shrink(old);  // realloc(p, 0) freed p
  }
  return q;
}
void* memalign(std::size_t alignment, std::size_t n) noexcept { return Counted(__libc_memalign(alignment, n)); }
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept { return Counted(__libc_memalign(alignment, n)); }
void* valloc(std::size_t n) noexcept { return Counted(__libc_memalign(4096, n)); }
void* pvalloc(std::size_t n) noexcept { return Counted(__libc_memalign(4096, (n + 4095) / 4096 * 4096)); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = Counted(__libc_memalign(alignment, n));
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

namespace kelvaro::bench {

std::size_t HeapLive() { return gLive.load(); }
std::size_t HeapPeak() { return gPeak.load(); }
void ResetHeapPeak() { gPeak.store(gLive.load()); }

}  // namespace kelvaro::bench
