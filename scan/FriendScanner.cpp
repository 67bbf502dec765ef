#include "scan/FriendScanner.h"

#include <algorithm>
#include <utility>

namespace kelvaro {
namespace {

using scan::Finder;

constexpr Finder kBlockStart(u"friendBlock persona ");
constexpr Finder kSmallText(u"friendSmallText");
constexpr Finder kNicknameStart(u"Content\">");
constexpr Finder kNicknameEnd(u"<br>");
constexpr Finder kAddressStart(u"\" href=\"");
constexpr Finder kAddressEnd(u"\"></a");

// Position() of a marker in text, 1-based, 0 when absent, but with the fast search.
std::ptrdiff_t PositionOf(const Finder& marker, TextView text) {
  const std::size_t at = marker.find(text);
  return at == Finder::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

// The text between the end of the block's first opening marker and its first closing
// marker, with the offsets applied as they stand also when a marker is missing.
TextView Cell(TextView block, const Finder& open, const Finder& close) {
  const std::ptrdiff_t c = PositionOf(open, block);
  const std::ptrdiff_t b = PositionOf(close, block);
  const auto n = static_cast<std::ptrdiff_t>(open.size());
  return SliceView(block, c + n, b - c - n);
}

}  // namespace

Text AnalysisStatus(TextView source) {
  if (Position(u"in-game", source) != 0) return u"Gaming";
  if (const std::ptrdiff_t n = Position(u"</", source); n != 0) return Slice(source, 1, n - 1);
  return Text(source);
}

FriendScanner::FriendScanner(TextView page)
    : page_(page), block_(kBlockStart), smallText_(kSmallText) {}

bool FriendScanner::next(FriendRow& row) {
  cut_ = pending_;
  // Positions within the rest T, 1-based, 0 for "not found", as the rest is searched.
  const std::ptrdiff_t P = block_.positionInRest(page_, cut_);
  if (P == 0) return false;
  const std::ptrdiff_t S = smallText_.positionInRest(page_, cut_);
  const TextView t = rest();
  const auto length = static_cast<std::ptrdiff_t>(t.size());

  // The block runs from "friendBlock persona " up to the first "friendSmallText"; blocks of
  // successive passes do not overlap, since each cut lies beyond the previous block's end.
  const TextView block = SliceView(t, P, S - P);
  FriendRow next{Text(Cell(block, kNicknameStart, kNicknameEnd)),
                       Text(Cell(block, kAddressStart, kAddressEnd)),
                       AnalysisStatus(SliceView(t, S + 17, 40))};
  row = std::move(next);
  // Everything before position S + 40 of the rest goes, or all of it.
  pending_ = cut_ + static_cast<std::size_t>(std::min(S + 39, length));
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
