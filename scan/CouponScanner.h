// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The coupon scanner: every "% OFF" in an inventory document becomes a coupon row. The
// inventory is JSON but is read as plain text, cells verbatim; nothing fails on any text.

#include "scan/Finder.h"
#include "text/Text.h"

#include <cstddef>
#include <vector>

namespace kelvaro {

// One coupon row: caption, then the two sub-items in this order.
struct CouponRow {
  Text gameName;
  Text discount;   // the two code units before the percent sign, then "% OFF"
  Text validDate;  // always empty
  bool operator==(const CouponRow&) const = default;
};

// Scans an inventory document one row at a time; used like FriendScanner, with the same
// meaning of rest(): the text behind the last completed cut, which is the cut before the
// row handed out last until next() is called again. The scanner views document, which must
// outlive it.
class CouponScanner {
 public:
  explicit CouponScanner(TextView document);

  // Fills row with the next coupon and returns true, or returns false when the rest holds
  // no "% OFF" (row is then left as it was). Like FriendScanner::next, it keeps the row's
  // storage.
  bool next(CouponRow& row);

  TextView rest() const { return document_.substr(cut_); }

 private:
  TextView document_;
  std::size_t cut_ = 0;
  std::size_t pending_ = 0;
  // The next "% OFF", for the passes the walk cannot serve: those whose name end marker
  // stands before their "% OFF", and all of them once the inventory holds no more name end
  // marker.
  scan::NextOccurrence off_;
  bool noMoreNameEnd_ = false;
};

struct CouponScan {
  std::vector<CouponRow> rows;
  Text rest;
  bool operator==(const CouponScan&) const = default;
};

// The whole scan at once: the rows in document order and the unscanned rest.
CouponScan ScanCoupons(TextView document);

}  // namespace kelvaro
