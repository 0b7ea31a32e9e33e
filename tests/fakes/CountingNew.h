#pragma once

// Counts heap allocations on the calling thread, and in the whole process, by replacing the
// global operator new. A replacement may be defined only once per program: include this from one
// file of a program only.

#include <cstdlib>
#include <new>

#include "fakes/AllocationCounts.h"

// GCC pairs the inlined replacement new with free and warns; the pairing is the replacement's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++tAllocations;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
