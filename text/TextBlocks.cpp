// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/TextBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kelvaro {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kHugePages = true;
#else
constexpr bool kHugePages = false;  // elsewhere an aligned block only wastes what it skips
#endif
using blockmemory::kHugePage;

bool OnHugePages(std::size_t bytes) { return kHugePages && bytes >= kHugePage; }
// Whole huge pages, so that no small page shares the last one.
std::size_t HugeRounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

namespace blockmemory {

void AdviseHugePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const std::uintptr_t end = (start + bytes) & ~std::uintptr_t{kHugePage - 1};
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void* Take(std::size_t bytes) {
  if (!OnHugePages(bytes)) return ::operator new(bytes);
  void* at = ::operator new (HugeRounded(bytes), std::align_val_t{kHugePage});
  AdviseHugePages(at, HugeRounded(bytes));
  return at;
}

void Free(void* at, std::size_t bytes) noexcept {
  if (!OnHugePages(bytes))
    ::operator delete(at, bytes);
  else
    ::operator delete (at, HugeRounded(bytes), std::align_val_t{kHugePage});
}

}  // namespace blockmemory

char16_t* TextBlocks::newBlock(std::size_t units) {
  auto* at = static_cast<char16_t*>(blockmemory::Take(units * sizeof(char16_t)));
  try {
    blocks_.emplace_back(at, BlockFree{units});
  } catch (...) {
    blockmemory::Free(at, units * sizeof(char16_t));
    throw;
  }
  return at;
}

TextView TextBlocks::Keep(TextView text) {
  if (text.empty()) return {};
  kept_ += text.size();
  char16_t* at;
  if (text.size() > kBlockUnits / 4) {
    // A long text gets a block of its own; the newest block keeps its room for the short ones.
    at = newBlock(text.size());
  } else {
    if (text.size() > room_) {
      // Half of what is kept: few blocks for a large list, and at most a third of them left empty.
      const std::size_t units = std::clamp(kept_ / 2, kBlockUnits, kLargestBlockUnits);
      free_ = newBlock(units);
      room_ = units;
    }
    at = free_;
    free_ += text.size();
    room_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
  return {at, text.size()};
}

void TextBlocks::Clear() {
  blocks_.clear();
  free_ = nullptr;
  room_ = 0;
  kept_ = 0;
  dead_ = 0;
}

void TextBlocks::Adopt(TextBlocks&& other) {
  blocks_.reserve(blocks_.size() + other.blocks_.size());
  blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
  // The newest block stays the one short texts go on filling.
  kept_ += other.kept_;
  dead_ += other.dead_;
  other.Clear();
}

}  // namespace kelvaro
