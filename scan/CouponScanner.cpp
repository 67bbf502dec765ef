#include "scan/CouponScanner.h"

#include <algorithm>
#include <utility>

namespace kelvaro {
namespace {

using scan::Finder;

constexpr Finder kOff(u"% OFF");
constexpr Finder kNameEnd(u"\",\"market_name\"");

}  // namespace

CouponScanner::CouponScanner(TextView document)
    : document_(document), off_(kOff), nameEnd_(kNameEnd) {}

bool CouponScanner::next(CouponRow& row) {
  cut_ = pending_;
  // Positions within the rest T, 1-based, 0 for "not found", as the rest is searched. The
  // offsets reach before T's start when "% OFF" stands at position 1 or 2 of the rest, and
  // are clamped there, not at the start of the document.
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
  // Everything before position M + 20 of the rest goes, or all of it.
  pending_ = cut_ + static_cast<std::size_t>(std::min(M + 19, length));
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
