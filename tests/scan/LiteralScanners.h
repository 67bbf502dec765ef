#pragma once
// The scanners written out step by step, exactly as the program's rules state them: each
// pass cuts the front off a copy of the buffer and searches the copy again. Quadratic, and
// kept only as the reference the real scanners must agree with, row for row and to the
// last code unit of the rest.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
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

inline CouponScan Coupons(Text t) {
  CouponScan out;
  auto o = Position(u"% OFF", t);
  while (o != 0) {
    CouponRow row;
    const auto m = Position(u"\",\"market_name\"", t);
    row.gameName = Slice(t, o + 6, m - o - 6);
    row.discount = Slice(t, o - 2, 2) + u"% OFF";
    row.validDate = u"";
    out.rows.push_back(row);
    t = Slice(t, m + 20, static_cast<std::ptrdiff_t>(t.size()));
    o = Position(u"% OFF", t);
  }
  out.rest = t;
  return out;
}

}  // namespace kelvaro::literal
