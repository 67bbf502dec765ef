#include "scan/CouponScanner.h"

#include "text/Ascii.h"

#include <algorithm>
#include <utility>

namespace kelvaro {
namespace {

using scan::Finder;

constexpr Finder kOff(u"% OFF");
constexpr Finder kNameEnd(u"\",\"market_name\"");

bool IsDigitUnit(char16_t u) { return u < 0x80 && ascii::IsDigit(static_cast<char>(u)); }

// Whether the name end marker at 0-based index nameEnd of t is followed by a market name that
// opens with a three-digit discount: ':', '"', three digits, then "% OFF". The cut 20 code
// units behind the marker's start lands exactly on that "% OFF", which would then pass for a
// coupon of its own, run into the next item and take that item's coupon with it; so the cut
// takes the "% OFF" as well. Two-digit and one-digit discounts end before the cut, so their
// market names never meet this.
bool ThreeDigitMarketName(TextView t, std::size_t nameEnd) {
  const TextView after = t.substr(std::min(t.size(), nameEnd + kNameEnd.size()));
  return after.size() >= 10 && after.substr(0, 2) == u":\"" && IsDigitUnit(after[2]) && IsDigitUnit(after[3]) &&
         IsDigitUnit(after[4]) && after.substr(5, 5) == u"% OFF";
}

}  // namespace

CouponScanner::CouponScanner(TextView document)
    : document_(document), off_(kOff), nameEnd_(kNameEnd) {}

bool CouponScanner::next(CouponRow& row) {
  cut_ = pending_;
  // Positions within the rest T, 1-based, 0 for "not found", as the rest is searched. The
  // offsets reach before T's start when "% OFF" stands at position 1 or 2 of the rest, and
  // are clamped there, not at the start of the inventory.
  const std::ptrdiff_t O = off_.positionInRest(document_, cut_);
  if (O == 0) return false;
  const std::ptrdiff_t M = nameEnd_.positionInRest(document_, cut_);
  const TextView t = rest();
  const auto length = static_cast<std::ptrdiff_t>(t.size());

  // Names of successive passes do not overlap: each cut lies beyond the previous name's end.
  Text discount(SliceView(t, O - 2, 2));
  discount += u"% OFF";
  CouponRow next{Text(SliceView(t, O + 6, M - O - 6)), std::move(discount), Text()};
  row = std::move(next);
  // Everything before position M + 20 of the rest goes, or all of it; past a three-digit
  // market name, its "% OFF" goes too.
  const std::ptrdiff_t cut = M != 0 && ThreeDigitMarketName(t, static_cast<std::size_t>(M - 1)) ? M + 24 : M + 19;
  pending_ = cut_ + static_cast<std::size_t>(std::min(cut, length));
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
