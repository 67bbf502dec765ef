// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fast search for the scanners' fixed markers. The markers are short literals that are
// searched again and again over pages of many megabytes.
//
// Finder looks for one marker. Where SSE2 is there (every x86-64), eight positions are tried
// at once by comparing two of the marker's code units, its last and one before it that
// differs from the last, and only the rare positions where both agree are compared in full.
// Elsewhere, and for the last few positions of a text, a skip table (Horspool) keyed by the
// low byte of a code unit does the work.
//
// Walk looks for several markers in one forward pass, so that a scanner reads each stretch
// of a page once however many markers it needs there. Each marker is known by one of its
// code units, or two adjacent ones, that pages rarely hold elsewhere; thirty-two positions at
// a time, the page's code units are packed into bytes (any unit above 0xFF becomes 0x00 or
// 0xFF, which no marker holds) and compared with every marker's units, and only where they
// stand is the marker compared in full, four units to a word.

#include "text/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvaro::scan {

#if defined(__SSE2__)
// The sixteen code units from t as bytes: ASCII units as they are, any unit above 0xFF as
// 0x00 or 0xFF, so a comparison with an ASCII unit other than those two holds only where
// the unit itself stands.
inline __m128i PackedUnits(const char16_t* t) {
  return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8)));
}

// One bit for each of the sixteen bytes of packed that is unit.
inline std::uint32_t BitsOf(__m128i packed, char unit) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_set1_epi8(unit))));
}
#endif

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
      found_ = finder_->find(page, std::max(cut, clear_));
      searched_ = true;
      if (found_ == Finder::npos && page.size() >= finder_->size()) clear_ = page.size() - finder_->size() + 1;
    }
    return found_;
  }
  // The page has grown: where none was found, the new text is searched (and only that).
  void grown() {
    if (found_ == Finder::npos) searched_ = false;
  }

 private:
  const Finder* finder_;
  std::size_t found_ = Finder::npos;
  std::size_t clear_ = 0;  // no occurrence starts before this
  bool searched_ = false;
};

// A marker for Walk: its text and the code unit the prefilter looks for, with the unit after
// it when one alone is not rare enough. The units are ASCII; markers walked together have
// different prefilters, and none lies at a marker's last unit.
struct Marker {
  TextView text;
  std::size_t at;         // index in text of the unit the prefilter looks for
  bool withNext = false;  // ...and of the unit after it
  constexpr char16_t first() const { return text[at]; }
  constexpr char16_t second() const { return text[at + 1]; }
};

namespace detail {

template <const Marker&... M>
struct MarkerList {
  static constexpr Marker markers[] = {M...};
  static constexpr bool anyWithNext = (M.withNext || ...);
  static constexpr std::size_t firstAt = std::min({M.at...});
  static_assert(((M.at + 1 < M.text.size() && M.first() < 0x80 && M.first() != 0 &&
                  (!M.withNext || (M.second() < 0x80 && M.second() != 0))) &&
                 ...));
  // Two markers known by one unit each whose units differ in a single bit are looked for with
  // one comparison: a byte with that bit set equals the one unit with it set only where it is
  // one of the two. joined[k]: the marker whose unit is looked for together with k's, when k
  // is the first of such a pair; k itself when it is the second (nothing to compare), else
  // npos.
  static constexpr auto joined = [] {
    constexpr std::size_t count = sizeof...(M);
    const Marker list[] = {M...};  // markers, which is not complete yet
    std::array<std::size_t, count> out{};
    out.fill(static_cast<std::size_t>(-1));
    for (std::size_t i = 0; i < count; ++i) {
      if (list[i].withNext || out[i] != static_cast<std::size_t>(-1)) continue;
      for (std::size_t j = i + 1; j < count; ++j) {
        const unsigned differ = list[i].first() ^ list[j].first();
        if (!list[j].withNext && out[j] == static_cast<std::size_t>(-1) && std::has_single_bit(differ)) {
          out[i] = j;
          out[j] = j;
          break;
        }
      }
    }
    return out;
  }();
};

// Whether the units from s are marker k of List; the caller has made sure that the marker's
// whole length is in the text. Where units are stored low byte first (every target the
// program is built for), four units at a time as one 64-bit word: the chunks start every four
// units and the last one ends where the marker ends, overlapping the one before it.
template <class List, std::size_t k>
bool OccursAt(const char16_t* s) {
  constexpr TextView text = List::markers[k].text;
  constexpr std::size_t size = text.size();
  if constexpr (std::endian::native != std::endian::little || size < 4) {
    return TextView(s, size) == text;
  } else {
    constexpr std::size_t chunks = (size + 3) / 4;
    constexpr auto offset = [](std::size_t j) { return j + 1 < chunks ? 4 * j : size - 4; };
    constexpr auto words = [&] {
      std::array<std::uint64_t, chunks> out{};
      for (std::size_t j = 0; j < chunks; ++j)
        for (std::size_t u = 0; u < 4; ++u)
          out[j] |= static_cast<std::uint64_t>(text[offset(j) + u]) << (16 * u);
      return out;
    }();
    std::uint64_t differ = 0;
    for (std::size_t j = 0; j < chunks; ++j) {
      std::uint64_t word;
      std::memcpy(&word, s + offset(j), sizeof word);
      differ |= word ^ words[j];
    }
    return differ == 0;
  }
}

// Every marker whose prefilter matches at anchor p and that occurs there in full, handed to
// visit; false when visit stops the walk.
template <class List, std::size_t... I, class Visit>
bool VisitAt(const char16_t* t, std::size_t n, std::size_t minStart, std::size_t p, std::index_sequence<I...>,
             Visit& visit) {
  const auto one = [&](auto index) {
    constexpr std::size_t k = decltype(index)::value;
    constexpr Marker m = List::markers[k];
    if (t[p] != m.first() || (m.withNext && t[p + 1] != m.second()) || p < m.at) return true;
    const std::size_t start = p - m.at;
    if (start < minStart || start + m.text.size() > n || !OccursAt<List, k>(t + start)) return true;
    return static_cast<bool>(visit(k, start, p));
  };
  return (one(std::integral_constant<std::size_t, I>{}) && ...);
}

// Thirty-two anchors at a time, then sixteen, then one at a time to the end; true when visit
// stopped.
template <class List, std::size_t... I, class Visit>
bool WalkNarrow(const char16_t* t, std::size_t n, std::size_t minStart, std::size_t a,
                std::index_sequence<I...> is, Visit& visit) {
#if defined(__SSE2__)
  const auto pack = [t](std::size_t at) { return PackedUnits(t + at); };
  const auto match = [](__m128i here, __m128i next, auto index) {
    constexpr std::size_t k = decltype(index)::value;
    constexpr Marker m = List::markers[k];
    constexpr std::size_t mate = List::joined[k];
    if constexpr (mate == k) {
      return _mm_setzero_si128();  // looked for with the marker before it
    } else if constexpr (mate < sizeof...(I)) {
      constexpr char bit = static_cast<char>(m.first() ^ List::markers[mate].first());
      return _mm_cmpeq_epi8(_mm_or_si128(here, _mm_set1_epi8(bit)),
                            _mm_set1_epi8(static_cast<char>(static_cast<char>(m.first()) | bit)));
    } else {
      const __m128i first = _mm_cmpeq_epi8(here, _mm_set1_epi8(static_cast<char>(m.first())));
      if constexpr (m.withNext)
        return _mm_and_si128(first, _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(m.second()))));
      else
        return first;
    }
  };
  // One bit for each of the anchors at .. at + 15 where some marker's prefilter matches.
  const auto hits = [&](std::size_t at) {
    const __m128i here = pack(at);
    __m128i next = here;
    if constexpr (List::anyWithNext) next = pack(at + 1);
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, match(here, next, std::integral_constant<std::size_t, I>{}))), ...);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(any));
  };
  const auto visitAll = [&](std::uint32_t bits) {
    for (; bits != 0; bits &= bits - 1)
      if (!VisitAt<List>(t, n, minStart, a + static_cast<std::size_t>(__builtin_ctz(bits)), is, visit))
        return false;
    return true;
  };
  // Anchors a .. a + 31 while the units they (and the units after them) need are in text.
  for (; a + 32 + List::anyWithNext <= n; a += 32)
    if (!visitAll(hits(a) | hits(a + 16) << 16)) return true;
  for (; a + 16 + List::anyWithNext <= n; a += 16)
    if (!visitAll(hits(a))) return true;
#endif
  for (; a + 1 < n; ++a)
    if (!VisitAt<List>(t, n, minStart, a, is, visit)) return true;
  return false;
}

}  // namespace detail

// Walks text forward from anchor anchorFrom and calls visit(which, at, anchor) for every
// occurrence of the markers M that starts at or after minStart and lies wholly inside text,
// in the order in which their prefilter units stand (which: the marker's index in M; at:
// where it starts; anchor: where its prefilter unit stands), until visit returns false.
// Occurrences that do not overlap come in the order they start, since the prefilter unit
// lies inside its marker. Returns whether visit stopped the walk.
template <const Marker&... M, class Visit>
bool Walk(TextView text, std::size_t minStart, std::size_t anchorFrom, Visit&& visit) {
  using List = detail::MarkerList<M...>;
  constexpr auto is = std::make_index_sequence<sizeof...(M)>{};
  // No occurrence that starts at or after minStart has its prefilter unit before this.
  anchorFrom = std::max(anchorFrom, minStart + List::firstAt);
  return detail::WalkNarrow<List>(text.data(), text.size(), minStart, anchorFrom, is, visit);
}

}  // namespace kelvaro::scan
