#pragma once

// Counts heap allocations on the calling thread (tAllocations), and in the whole process
// (gAllocations), by replacing the global operator new. A replacement may be defined only once
// per program: include this from one file of a benchmark program only.

#include <benchmark/benchmark.h>

#include "fakes/CountingNew.h"

// Reports `allocations` made over the whole run as a per-iteration counter.
inline void perOperation(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs/op"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
}
