#pragma once

// The counts that the replacement of operator new in CountingNew.h keeps; any file of the
// program that includes it may read them.

#include <atomic>
#include <cstddef>

// On the calling thread.
inline thread_local std::size_t tAllocations = 0;
// In the whole process, for work spread over threads.
inline std::atomic<std::size_t> gAllocations{0};
