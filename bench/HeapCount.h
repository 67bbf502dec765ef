#pragma once
// Heap accounting for the benchmarks: HeapCount.cpp replaces operator new and delete so that
// every allocation carries its size, and the live total and its peak are known exactly.

#include <cstddef>

namespace kelvaro::bench {

std::size_t HeapLive();
std::size_t HeapPeak();
// Starts a new peak from the live total now.
void ResetHeapPeak();

}  // namespace kelvaro::bench
