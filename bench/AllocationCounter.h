#pragma once

// Counts heap allocations on the calling thread, and in the whole process, by replacing the
// global operator new. A replacement may be defined only once per program: include this from one
// file of a benchmark program only.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

inline thread_local std::size_t tAllocations = 0;
// For work spread over threads of its own (a frame clock and the timer thread that wakes it).
inline std::atomic<std::size_t> gAllocations{0};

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

// Reports `allocations` made over the whole run as a per-iteration counter.
inline void perOperation(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs/op"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
}
