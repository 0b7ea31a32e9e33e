#pragma once

// Counts the bytes the process holds on the heap, and the most it held since a mark, by
// replacing the global operator new and delete. Include from one file of the program only. The
// sanitizers bring their own allocators: there the counter is off and the tests that need it
// are skipped.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CLIKORA_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CLIKORA_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef CLIKORA_COUNTS_ALLOCATIONS
#define CLIKORA_COUNTS_ALLOCATIONS 1
#endif

namespace clikora::test {

inline std::atomic<std::size_t> gHeldBytes{0};
inline std::atomic<std::size_t> gPeakBytes{0};

// Starts a new peak at what is held now; answers that.
inline std::size_t markPeak() {
    const std::size_t now = gHeldBytes.load();
    gPeakBytes.store(now);
    return now;
}
inline std::size_t peakBytes() {
    return gPeakBytes.load();
}

}  // namespace clikora::test

#if CLIKORA_COUNTS_ALLOCATIONS
namespace clikora::test::detail {

inline void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t held = gHeldBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = gPeakBytes.load();
    while (held > peak && !gPeakBytes.compare_exchange_weak(peak, held)) {
    }
    return p;
}
inline void release(void* p) noexcept {
    if (!p) return;
    gHeldBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace clikora::test::detail

// GCC pairs the inlined replacement new with free and warns; the pairing is the replacement's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    return clikora::test::detail::allocate(size);
}
void* operator new[](std::size_t size) {
    return clikora::test::detail::allocate(size);
}
void operator delete(void* p) noexcept {
    clikora::test::detail::release(p);
}
void operator delete[](void* p) noexcept {
    clikora::test::detail::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    clikora::test::detail::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    clikora::test::detail::release(p);
}
#pragma GCC diagnostic pop
#endif
