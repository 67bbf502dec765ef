// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Blocks of text that never move: a kept text's view stays valid until the blocks are cleared
// or destroyed, however many more texts are kept. Many short texts share a block, so keeping
// one costs no heap block of its own; blocks kept elsewhere (on another thread, say) can be
// taken over whole, their views still valid.
//
// A large list of texts gets its memory fresh from the system, and each page of it costs a
// fault when first written: blocks (and arrays, through BlockAllocator) of a huge page's worth
// or more are therefore placed on huge pages where the system has them, and the blocks grow
// with the text kept, so a short list still takes little.

#include "text/Text.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace kelvaro {

namespace blockmemory {
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Asks the system to back the huge-page-aligned interior of [data, data + bytes) with huge
// pages, where it has them (Linux); a kernel without them just says no.
void AdviseHugePages(const void* data, std::size_t bytes);
// From a huge page's worth up, aligned and advised to the system as huge pages. Free with the
// same byte count.
void* Take(std::size_t bytes);
void Free(void* at, std::size_t bytes) noexcept;
}  // namespace blockmemory

template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(blockmemory::Take(n * sizeof(T))); }
  void deallocate(T* at, std::size_t n) noexcept { blockmemory::Free(at, n * sizeof(T)); }
  template <class U>
  bool operator==(const BlockAllocator<U>&) const noexcept {
    return true;
  }
};

class TextBlocks {
 public:
  TextView Keep(TextView text);
  // A kept text is no longer used.
  void Drop(TextView text) { dead_ += text.size(); }
  std::size_t Live() const { return kept_ - dead_; }
  std::size_t Dead() const { return dead_; }
  void Clear();
  // Takes over every block of other (other is left empty); the views into them stay valid.
  // Throws only before anything has changed.
  void Adopt(TextBlocks&& other);

  // The first block's size; each later one is half the text kept so far, up to the
  // largest (one huge page).
  static constexpr std::size_t kBlockUnits = 16384;
  static constexpr std::size_t kLargestBlockUnits = std::size_t{1} << 20;

 private:
  struct BlockFree {
    std::size_t units;
    void operator()(char16_t* at) const noexcept { blockmemory::Free(at, units * sizeof(char16_t)); }
  };
  char16_t* newBlock(std::size_t units);

  std::vector<std::unique_ptr<char16_t[], BlockFree>> blocks_;
  char16_t* free_ = nullptr;  // the rest of the newest block
  std::size_t room_ = 0;
  std::size_t kept_ = 0;
  std::size_t dead_ = 0;
};

}  // namespace kelvaro
