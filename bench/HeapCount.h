// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Heap accounting for the benchmarks: HeapCount.cpp takes the place of malloc and its kin, so
// every heap block of the process is counted, operator new's and Qt's (QString, QVariant, the
// views' own data) alike, by the size the allocator really hands out.

#include <cstddef>

namespace kelvaro::bench {

std::size_t HeapLive();
std::size_t HeapPeak();
// Starts a new peak from the live total now.
void ResetHeapPeak();

}  // namespace kelvaro::bench
