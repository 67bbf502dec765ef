// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CouponScanner.h"

#include "text/Ascii.h"

#include <algorithm>
#include <utility>

namespace kelvaro {
namespace {

using scan::Finder;

constexpr TextView kOffText = u"% OFF";
constexpr Finder kOffFinder(kOffText);

// The walk's markers, each with a code unit that inventories rarely hold elsewhere: 'O' of
// "OFF" (descriptions write "% off"), and '_' of "market_name" (which only asset keys and
// "market_hash_name" share).
constexpr scan::Marker kOff{kOffText, 2};
constexpr scan::Marker kNameEnd{u"\",\"market_name\"", 9};

constexpr std::size_t npos = TextView::npos;

std::ptrdiff_t PositionFrom(std::size_t at, std::size_t from) {
  return at == npos ? 0 : static_cast<std::ptrdiff_t>(at - from) + 1;
}

bool IsDigitUnit(char16_t u) { return u < 0x80 && ascii::IsDigit(static_cast<char>(u)); }

// Whether the name end marker at 0-based index nameEnd of t is followed by a market name that
// opens with a three-digit discount: ':', '"', three digits, then "% OFF". The cut 20 code
// units behind the marker's start lands exactly on that "% OFF", which would then pass for a
// coupon of its own, run into the next item and take that item's coupon with it; so the cut
// takes the "% OFF" as well. Two-digit and one-digit discounts end before the cut, so their
// market names never meet this.
bool ThreeDigitMarketName(TextView t, std::size_t nameEnd) {
  const TextView after = t.substr(std::min(t.size(), nameEnd + kNameEnd.text.size()));
  return after.size() >= 10 && after.substr(0, 2) == u":\"" && IsDigitUnit(after[2]) &&
         IsDigitUnit(after[3]) && IsDigitUnit(after[4]) && after.substr(5, 5) == kOffText;
}

}  // namespace

CouponScanner::CouponScanner(TextView document) : document_(document), off_(kOffFinder) {}

bool CouponScanner::next(CouponRow& row) {
  cut_ = pending_;
  const std::size_t c = cut_;
  // Where the pass's markers start in the inventory: "% OFF" and the name end marker, each
  // the first at or after the cut. One walk from the cut finds whichever comes first and,
  // after a "% OFF", goes on to the name end marker.
  std::size_t O = npos;
  std::size_t M = npos;
  if (noMoreNameEnd_) {
    O = off_.at(document_, c);
  } else {
    // After a "% OFF", later ones are passed over until the name end marker.
    scan::Walk<kOff, kNameEnd>(document_, c, c, [&](std::size_t k, std::size_t at, std::size_t) {
      if (k == 0) {
        if (O == npos) O = at;
        return true;
      }
      M = at;
      return false;
    });
    if (O == npos && M != npos) {
      // The name end marker before any "% OFF": the "% OFF" lies somewhere behind it, if anywhere.
      O = off_.at(document_, M);
    } else if (O != npos && M == npos) {
      noMoreNameEnd_ = true;  // none at or after O, and none between the cut and O
    }
  }
  if (O == npos) return false;

  // Positions within the rest T, 1-based, 0 for "not found", as the rest is searched. The
  // offsets reach before T's start when "% OFF" stands at position 1 or 2 of the rest, and
  // are clamped there, not at the start of the inventory.
  const TextView t = rest();
  const auto length = static_cast<std::ptrdiff_t>(t.size());
  const std::ptrdiff_t Or = PositionFrom(O, c);
  const std::ptrdiff_t Mr = PositionFrom(M, c);
  // Names of successive passes do not overlap: each cut lies beyond the previous name's end.
  Refill(row.gameName, SliceView(t, Or + 6, Mr - Or - 6));
  Refill(row.discount, SliceView(t, Or - 2, 2));
  row.discount += kOffText;
  row.validDate.clear();
  // Everything before position M + 20 of the rest goes, or all of it; past a three-digit
  // market name, its "% OFF" goes too.
  const std::ptrdiff_t cut =
      Mr != 0 && ThreeDigitMarketName(t, static_cast<std::size_t>(Mr - 1)) ? Mr + 24 : Mr + 19;
  pending_ = c + static_cast<std::size_t>(std::min(cut, length));
  return true;
}

CouponScan ScanCoupons(TextView document) {
  CouponScan out;
  CouponScanner scanner(document);
  CouponRow row;
  while (scanner.next(row)) out.rows.push_back(std::move(row));
  out.rest = Text(scanner.rest());
  return out;
}

}  // namespace kelvaro
