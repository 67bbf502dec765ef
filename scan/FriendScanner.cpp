#include "scan/FriendScanner.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvaro {
namespace {

using scan::Finder;

constexpr TextView kBlockStartText = u"friendBlock persona ";
constexpr Finder kBlockStart(kBlockStartText);

// The walk's markers, each with the code unit, or pair of units, that pages rarely hold
// elsewhere: "k " ends "friendBlock", 'S' opens "Small", 'C' "Content", 'b' stands in
// "<br>", "f=" ends "href=" and "/a" ends the address end marker.
constexpr scan::Marker kBlock{kBlockStartText, 10, true};
constexpr scan::Marker kSmallText{u"friendSmallText", 6};
constexpr scan::Marker kNicknameStart{u"Content\">", 0};
constexpr scan::Marker kNicknameEnd{u"<br>", 1};
constexpr scan::Marker kAddressStart{u"\" href=\"", 5, true};
constexpr scan::Marker kAddressEnd{u"\"></a", 3, true};

constexpr std::size_t npos = TextView::npos;

// 1-based position of an occurrence at index at of a text that starts at index from; 0 for none.
std::ptrdiff_t PositionFrom(std::size_t at, std::size_t from) {
  return at == npos ? 0 : static_cast<std::ptrdiff_t>(at - from) + 1;
}

// The text between the end of the block's first opening marker and its first closing
// marker, with the offsets applied as they stand also when a marker is missing; open and
// close are the markers' first occurrences in the page at or after the block's start, kept
// only when they lie wholly inside the block.
TextView Cell(TextView block, std::size_t blockStart, std::size_t open, std::size_t openSize,
              std::size_t close, std::size_t closeSize) {
  const std::size_t blockEnd = blockStart + block.size();
  if (open != npos && open + openSize > blockEnd) open = npos;
  if (close != npos && close + closeSize > blockEnd) close = npos;
  const std::ptrdiff_t c = PositionFrom(open, blockStart);
  const std::ptrdiff_t b = PositionFrom(close, blockStart);
  const auto n = static_cast<std::ptrdiff_t>(openSize);
  return SliceView(block, c + n, b - c - n);
}

constexpr TextView kInGame = u"in-game";

// The status cell of a source that stands in memory readable up to end: "in-game" anywhere
// wins, else the first "</" ends the status, else the whole source.
TextView StatusIn(TextView source, const char16_t* end) {
  const std::size_t n = source.size();
  if (n == 0) return source;
  if (n > 48) {  // longer than any status source: the plain way
    if (source.find(kInGame) != TextView::npos) return u"Gaming";
    return source.substr(0, source.find(u"</"));
  }
  std::uint64_t lessThan = 0;  // bit i: source[i] is '<'
  std::uint64_t slash = 0;     // ... '/'
  std::uint64_t dash = 0;      // ... '-', which "in-game" holds at its index 2
#if defined(__SSE2__)
  // Three pairs of loads mark the 48 code units from the source's start, read in place when
  // the page goes on that far, else from a padded copy.
  char16_t padded[48];
  const char16_t* units = source.data();
  if (static_cast<std::size_t>(end - units) < 48) {
    std::fill(std::copy(source.begin(), source.end(), padded), padded + 48, u'\0');
    units = padded;
  }
  const auto mark = [](__m128i low, __m128i high, char16_t u) {
    const __m128i is = _mm_set1_epi16(static_cast<short>(u));
    return static_cast<std::uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, is), _mm_cmpeq_epi16(high, is)))));
  };
  for (std::size_t i = 0; i < 48; i += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
    lessThan |= mark(low, high, u'<') << i;
    slash |= mark(low, high, u'/') << i;
    dash |= mark(low, high, u'-') << i;
  }
  const std::uint64_t inside = (std::uint64_t{1} << n) - 1;
  lessThan &= inside;
  slash &= inside;
  dash &= inside;
#else
  (void)end;
  for (std::size_t i = 0; i < n; ++i) {
    lessThan |= static_cast<std::uint64_t>(source[i] == u'<') << i;
    slash |= static_cast<std::uint64_t>(source[i] == u'/') << i;
    dash |= static_cast<std::uint64_t>(source[i] == u'-') << i;
  }
#endif
  for (; dash != 0; dash &= dash - 1) {
    const auto i = static_cast<std::size_t>(__builtin_ctzll(dash));
    if (i >= 2 && source.substr(i - 2, kInGame.size()) == kInGame) return u"Gaming";
  }
  const std::uint64_t close = lessThan & (slash >> 1);
  return close == 0 ? source : source.substr(0, static_cast<std::size_t>(__builtin_ctzll(close)));
}

}  // namespace

Text AnalysisStatus(TextView source) { return Text(StatusIn(source, source.data() + source.size())); }

FriendScanner::FriendScanner(TextView page) : page_(page), block_(kBlockStart) {}

bool FriendScanner::next(FriendRow& row) {
  cut_ = pending_;
  const std::size_t c = cut_;
  // Where the pass's markers start in the page: the block marker P and "friendSmallText" S,
  // each the first at or after the cut, then the cell markers' first at or after P.
  std::size_t P = npos;
  std::size_t S = npos;
  std::size_t cells[4] = {npos, npos, npos, npos};
  if (noMoreSmallText_) {
    P = block_.at(page_, c);
  } else {
    std::size_t which = npos;
    std::size_t found = npos;
    scan::Walk<kBlock, kSmallText>(page_, c, c, [&](std::size_t k, std::size_t at, std::size_t) {
      which = k;
      found = at;
      return false;
    });
    if (which == 1) {
      // "friendSmallText" before any block marker: the block is empty, and the block marker
      // lies somewhere behind it, if anywhere.
      S = found;
      P = block_.at(page_, S);
    } else if (which == 0) {
      P = found;
      // From the block on: the cell markers, until "friendSmallText" ends the block. Only
      // each cell marker's first occurrence counts.
      const bool ended = scan::Walk<kNicknameStart, kNicknameEnd, kAddressStart, kAddressEnd, kSmallText>(
          page_, P, P, [&](std::size_t k, std::size_t at, std::size_t) {
            if (k == 4) {
              S = at;
              return false;
            }
            if (cells[k] == npos) cells[k] = at;
            return true;
          });
      if (!ended) noMoreSmallText_ = true;  // none at or after P, and none between the cut and P
    }
  }
  if (P == npos) return false;

  // Positions within the rest T, 1-based, 0 for "not found", as the rest is searched.
  const TextView t = rest();
  const auto length = static_cast<std::ptrdiff_t>(t.size());
  const std::ptrdiff_t Pr = PositionFrom(P, c);
  const std::ptrdiff_t Sr = PositionFrom(S, c);
  // The block runs from "friendBlock persona " up to the first "friendSmallText"; blocks of
  // successive passes do not overlap, since each cut lies beyond the previous block's end.
  const TextView block = SliceView(t, Pr, Sr - Pr);
  row.nickname.assign(
      Cell(block, P, cells[0], kNicknameStart.text.size(), cells[1], kNicknameEnd.text.size()));
  row.profileUrl.assign(
      Cell(block, P, cells[2], kAddressStart.text.size(), cells[3], kAddressEnd.text.size()));
  row.status.assign(StatusIn(SliceView(t, Sr + 17, 40), page_.data() + page_.size()));
  // Everything before position S + 40 of the rest goes, or all of it.
  pending_ = c + static_cast<std::size_t>(std::min(Sr + 39, length));
  return true;
}

FriendScan ScanFriends(TextView page) {
  FriendScan out;
  FriendScanner scanner(page);
  FriendRow row;
  while (scanner.next(row)) out.rows.push_back(std::move(row));
  out.rest = Text(scanner.rest());
  return out;
}

}  // namespace kelvaro
