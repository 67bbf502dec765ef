// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scanners' rules read step by step: each pass cuts the front off a copy of the buffer
// and searches the copy again with Position and Slice. Quadratic, and kept only as the
// reference the real scanners must agree with, row for row and to the last code unit of the
// rest.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "text/Ascii.h"
#include "text/Text.h"

namespace kelvaro::literal {

inline Text Status(const Text& source) {
  if (Position(u"in-game", source) != 0) return u"Gaming";
  const auto n = Position(u"</", source);
  if (n != 0) return Slice(source, 1, n - 1);
  return source;
}

inline FriendScan Friends(Text t) {
  FriendScan out;
  auto p = Position(u"friendBlock persona ", t);
  while (p != 0) {
    const auto s = Position(u"friendSmallText", t);
    const Text k = Slice(t, p, s - p);
    FriendRow row;
    const auto c = Position(u"Content\">", k);
    const auto b = Position(u"<br>", k);
    row.nickname = Slice(k, c + 9, b - c - 9);
    const auto h = Position(u"\" href=\"", k);
    const auto a = Position(u"\"></a", k);
    row.profileUrl = Slice(k, h + 8, a - h - 8);
    row.status = Status(Slice(t, s + 17, 40));
    out.rows.push_back(row);
    t = Slice(t, s + 40, static_cast<std::ptrdiff_t>(t.size()));
    p = Position(u"friendBlock persona ", t);
  }
  out.rest = t;
  return out;
}

inline bool IsDigitUnit(char16_t u) { return u < 0x80 && ascii::IsDigit(static_cast<char>(u)); }

// Whether three digits stand right before some "% OFF": the only texts on which the coupon
// scanner's three-digit mend below can change anything.
inline bool HasThreeDigitDiscount(TextView t) {
  for (std::size_t at = t.find(u"% OFF"); at != TextView::npos; at = t.find(u"% OFF", at + 1))
    if (at >= 3 && IsDigitUnit(t[at - 1]) && IsDigitUnit(t[at - 2]) && IsDigitUnit(t[at - 3])) return true;
  return false;
}

// withThreeDigitMend = false reads the cut exactly as the rules write it, which a coupon of a
// three-digit discount defeats (see below).
inline CouponScan Coupons(Text t, bool withThreeDigitMend = true) {
  CouponScan out;
  auto o = Position(u"% OFF", t);
  while (o != 0) {
    CouponRow row;
    const auto m = Position(u"\",\"market_name\"", t);
    row.gameName = Slice(t, o + 6, m - o - 6);
    row.discount = Slice(t, o - 2, 2) + u"% OFF";
    row.validDate = u"";
    out.rows.push_back(row);
    auto cut = m + 20;
    // THREE-DIGIT MEND. A market name that opens with a three-digit discount ("100% OFF ...")
    // puts its own "% OFF" exactly at the cut, where the next pass would take it for a coupon
    // running into the next item and lose that item's coupon. The cut takes that "% OFF" too.
    if (withThreeDigitMend && m != 0) {
      const Text after = Slice(t, m + 15, 10);
      if (after.size() == 10 && after.compare(0, 2, u":\"") == 0 && IsDigitUnit(after[2]) &&
          IsDigitUnit(after[3]) && IsDigitUnit(after[4]) && after.compare(5, 5, u"% OFF") == 0)
        cut = m + 25;
    }
    t = Slice(t, cut, static_cast<std::ptrdiff_t>(t.size()));
    o = Position(u"% OFF", t);
  }
  out.rest = t;
  return out;
}

}  // namespace kelvaro::literal
