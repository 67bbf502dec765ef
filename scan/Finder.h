#pragma once
// Fast search for the scanners' fixed markers. The markers are short literals that are
// searched again and again over pages of many megabytes. Where SSE2 is there (every
// x86-64), eight positions are tried at once by comparing two of the marker's code units,
// its last and one before it that differs from the last, and only the rare positions where
// both agree are compared in full. Elsewhere, and for the last few positions of a text, a
// skip table (Horspool) keyed by the low byte of a code unit does the work.

#include "text/Text.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    while (anchor_ + 1 < m && pattern_[anchor_] == pattern_[m - 1]) ++anchor_;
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
    std::size_t i = from;
#if defined(__SSE2__)
    if (m >= 2) {
      const std::size_t a = anchor_;
      const __m128i anchorUnit = _mm_set1_epi16(static_cast<short>(p[a]));
      const __m128i lastUnit = _mm_set1_epi16(static_cast<short>(last));
      // Positions i .. i + 7 at once while the eight code units from i + m - 1 are in text.
      for (; i + m - 1 + 8 <= n; i += 8) {
        const __m128i atAnchor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + a));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(atAnchor, anchorUnit), _mm_cmpeq_epi16(atLast, lastUnit))));
        while (hits != 0) {
          const std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(hits)) / 2;
          if (TextView(t + k, m - 1) == TextView(p, m - 1)) return k;
          hits &= hits - 1;
          hits &= hits - 1;  // each position sets two mask bits
        }
      }
    }
#endif
    while (i <= n - m) {
      const char16_t c = t[i + m - 1];
      if (c == last && TextView(t + i, m - 1) == TextView(p, m - 1)) return i;
      i += shift_[c & 0xFF];
    }
    return npos;
  }

 private:
  TextView pattern_;
  std::array<std::uint8_t, 256> shift_{};
  std::size_t anchor_ = 0;  // a code unit compared before the whole pattern, unlike the last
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

  // The same occurrence as a 1-based position within the rest that starts at cut, as
  // Position() would give it there: 0 when there is none.
  std::ptrdiff_t positionInRest(TextView page, std::size_t cut) {
    const std::size_t found = at(page, cut);
    return found == Finder::npos ? 0 : static_cast<std::ptrdiff_t>(found - cut) + 1;
  }

 private:
  const Finder* finder_;
  std::size_t found_ = Finder::npos;
  bool searched_ = false;
};

}  // namespace kelvaro::scan
