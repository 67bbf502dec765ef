#pragma once
// Fast search for the scanners' fixed markers. The markers are short literals that are
// searched again and again over pages of many megabytes, so a skip table (Horspool) keyed
// by the low byte of a code unit beats a plain code-unit-by-code-unit comparison: most
// steps move on by the marker's whole length.

#include "text/Text.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvaro::scan {

class Finder {
 public:
  static constexpr std::size_t npos = TextView::npos;

  // pattern must outlive the finder (the scanners pass string literals) and be shorter
  // than 256 code units.
  constexpr explicit Finder(TextView pattern) : pattern_(pattern) {
    const std::size_t m = pattern_.size();
    shift_.fill(static_cast<std::uint8_t>(m));
    // A unit that shares its low byte with several pattern units takes the smallest shift,
    // which can only make the search look more often, never skip an occurrence.
    for (std::size_t j = 0; j + 1 < m; ++j) shift_[pattern_[j] & 0xFF] = static_cast<std::uint8_t>(m - 1 - j);
  }

  constexpr std::size_t size() const { return pattern_.size(); }

  // 0-based index of the first occurrence that starts at or after from and lies wholly
  // inside text; npos when there is none (or the pattern is empty).
  std::size_t find(TextView text, std::size_t from = 0) const {
    const std::size_t m = pattern_.size();
    const std::size_t n = text.size();
    if (m == 0 || n < m || from > n - m) return npos;
    const char16_t* const t = text.data();
    const char16_t* const p = pattern_.data();
    const char16_t last = p[m - 1];
    for (std::size_t i = from; i <= n - m;) {
      const char16_t c = t[i + m - 1];
      if (c == last && TextView(t + i, m - 1) == TextView(p, m - 1)) return i;
      i += shift_[c & 0xFF];
    }
    return npos;
  }

 private:
  TextView pattern_;
  std::array<std::uint8_t, 256> shift_{};
};

// The first occurrence of one marker at or after a cut that only ever moves forward.
// It remembers the occurrence it found and searches again only once the cut has passed it,
// so every stretch of the page is searched about once however many cuts there are.
class NextOccurrence {
 public:
  explicit NextOccurrence(const Finder& finder) : finder_(&finder) {}

  // The first occurrence starting at or after cut, or npos; cut must not decrease
  // between calls on the same page.
  std::size_t at(TextView page, std::size_t cut) {
    if (!searched_ || (found_ != Finder::npos && found_ < cut)) {
      found_ = finder_->find(page, cut);
      searched_ = true;
    }
    return found_;
  }

 private:
  const Finder* finder_;
  std::size_t found_ = Finder::npos;
  bool searched_ = false;
};

}  // namespace kelvaro::scan
