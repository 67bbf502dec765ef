// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/FriendScanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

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
constexpr TextView kGaming = u"Gaming";

// The first unit at or after from in text, or npos.
std::size_t FindUnitFrom(TextView text, char16_t unit, std::size_t from) {
  const std::size_t at = FindUnit(text.substr(std::min(from, text.size())), unit);
  return at == npos ? npos : from + at;
}

// The status cell of a source: "in-game" anywhere wins, else the first "</" ends the
// status, else the whole source. Each '-' in turn is tried as the third unit of "in-game",
// and each '<' as the start of "</": most sources hold no '-' at all and few a '<' early.
TextView StatusIn(TextView source) {
  const std::size_t n = source.size();
#if defined(__SSE2__)
  // A source of the scanner's width: where its '-', '<' and '/' stand, from three packs of
  // sixteen units (the last two overlap when it is shorter than 48).
  if (n >= 16 && n <= 48) {
    const char16_t* const s = source.data();
    const std::size_t middle = std::min<std::size_t>(16, n - 16);
    const __m128i packs[3] = {scan::PackedUnits(s), scan::PackedUnits(s + middle), scan::PackedUnits(s + n - 16)};
    const auto bits = [&](char unit) {
      return std::uint64_t{scan::BitsOf(packs[0], unit)} | std::uint64_t{scan::BitsOf(packs[1], unit)} << middle |
             std::uint64_t{scan::BitsOf(packs[2], unit)} << (n - 16);
    };
    // The '-' of an "in-game" stands at its third unit and leaves room for four more.
    for (std::uint64_t dash = bits('-') >> 2 << 2; dash != 0; dash &= dash - 1) {
      const auto at = static_cast<std::size_t>(std::countr_zero(dash));
      if (at + 5 <= n && source.substr(at - 2, kInGame.size()) == kInGame) return kGaming;
    }
    const std::uint64_t close = bits('<') & bits('/') >> 1;
    return source.substr(0, close == 0 ? npos : static_cast<std::size_t>(std::countr_zero(close)));
  }
#endif
  for (std::size_t dash = FindUnitFrom(source, u'-', 0); dash != npos; dash = FindUnitFrom(source, u'-', dash + 1))
    if (dash >= 2 && source.substr(dash - 2, kInGame.size()) == kInGame) return kGaming;
  std::size_t close = FindUnitFrom(source, u'<', 0);
  while (close != npos && (close + 1 == n || source[close + 1] != u'/')) close = FindUnitFrom(source, u'<', close + 1);
  return source.substr(0, close);
}

}  // namespace

Text AnalysisStatus(TextView source) { return Text(StatusIn(source)); }

FriendScanner::FriendScanner(TextView page) : page_(page), block_(kBlockStart) {}

void FriendScanner::extend(TextView page, bool complete) {
  page_ = page;
  complete_ = complete;
  block_.grown();
}

bool FriendScanner::next(FriendRow& row) {
  FriendCells cells;
  if (next(cells) != Pass::kRow) return false;
  Refill(row.nickname, cells.nickname);
  Refill(row.profileUrl, cells.profileUrl);
  Refill(row.status, cells.status);
  return true;
}

FriendScanner::Pass FriendScanner::next(FriendCells& row) {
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
    if (which == npos && !complete_) return Pass::kMore;
    if (which == 1) {
      // "friendSmallText" before any block marker: the block is empty, and the block marker
      // lies somewhere behind it, if anywhere.
      S = found;
      P = block_.at(page_, S);
      if (P == npos && !complete_) return Pass::kMore;
    } else if (which == 0) {
      P = found;
      // From the block on: the cell markers, until "friendSmallText" ends the block. Only
      // each cell marker's first occurrence counts, so once a cell's two markers are found
      // the walk goes on without them: the address comes first in the site's blocks, then
      // the nickname, and most of a block is walked for two markers or one.
      std::size_t resume = npos;  // the anchor the next, smaller walk goes on from
      const auto found2 = [&](std::size_t open, std::size_t close) {
        return cells[open] != npos && cells[close] != npos;
      };
      // A walk's visitor: its cell markers stand at their cells' indexes and "friendSmallText"
      // at smallText; it stops there, or once the cell of markers open and close is complete.
      const auto untilCell = [&](auto smallText, std::size_t open, std::size_t close) {
        return [&, open, close](std::size_t k, std::size_t at, std::size_t anchor) {
          if (k == decltype(smallText)::value) {
            S = at;
            return false;
          }
          if (cells[k] == npos) cells[k] = at;
          if (found2(open, close)) resume = anchor + 1;
          return resume == npos;
        };
      };
      bool walked = scan::Walk<kNicknameStart, kNicknameEnd, kAddressStart, kAddressEnd, kSmallText>(
          page_, P, P, untilCell(std::integral_constant<std::size_t, 4>{}, 2, 3));
      if (walked && S == npos && !found2(0, 1)) {
        const std::size_t from = std::exchange(resume, npos);
        walked = scan::Walk<kNicknameStart, kNicknameEnd, kSmallText>(
            page_, P, from, untilCell(std::integral_constant<std::size_t, 2>{}, 0, 1));
      }
      if (walked && S == npos)
        walked = scan::Walk<kSmallText>(page_, P, resume, [&](std::size_t, std::size_t at, std::size_t) {
          S = at;
          return false;
        });
      if (!walked) {
        if (!complete_) return Pass::kMore;
        noMoreSmallText_ = true;  // none at or after P, and none between the cut and P
      }
    }
  }
  if (P == npos) return Pass::kEnd;
  // The status cell and the next cut reach 57 code units past "friendSmallText".
  if (!complete_ && S + 57 > page_.size()) return Pass::kMore;

  // Positions within the rest T, 1-based, 0 for "not found", as the rest is searched.
  const TextView t = rest();
  const auto length = static_cast<std::ptrdiff_t>(t.size());
  const std::ptrdiff_t Pr = PositionFrom(P, c);
  const std::ptrdiff_t Sr = PositionFrom(S, c);
  // The block runs from "friendBlock persona " up to the first "friendSmallText"; blocks of
  // successive passes do not overlap, since each cut lies beyond the previous block's end.
  const TextView block = SliceView(t, Pr, Sr - Pr);
  row.nickname = Cell(block, P, cells[0], kNicknameStart.text.size(), cells[1], kNicknameEnd.text.size());
  row.profileUrl = Cell(block, P, cells[2], kAddressStart.text.size(), cells[3], kAddressEnd.text.size());
  row.status = StatusIn(SliceView(t, Sr + 17, 40));
  // Everything before position S + 40 of the rest goes, or all of it.
  pending_ = c + static_cast<std::size_t>(std::min(Sr + 39, length));
  return Pass::kRow;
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
