// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scanner rows and results as readable UTF-8 in test failure messages (GoogleTest finds
// PrintTo next to the types).

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "text/Text.h"

#include <ostream>

namespace kelvaro {

inline void PrintQuoted(TextView text, std::ostream* os) { *os << '"' << ToUtf8(text) << '"'; }

inline void PrintTo(const FriendRow& row, std::ostream* os) {
  *os << "{";
  PrintQuoted(row.nickname, os);
  *os << ", ";
  PrintQuoted(row.profileUrl, os);
  *os << ", ";
  PrintQuoted(row.status, os);
  *os << "}";
}

inline void PrintTo(const CouponRow& row, std::ostream* os) {
  *os << "{";
  PrintQuoted(row.gameName, os);
  *os << ", ";
  PrintQuoted(row.discount, os);
  *os << ", ";
  PrintQuoted(row.validDate, os);
  *os << "}";
}

template <class Scan>
void PrintScan(const Scan& scan, std::ostream* os) {
  *os << scan.rows.size() << " rows:";
  for (const auto& row : scan.rows) {
    *os << "\n  ";
    PrintTo(row, os);
  }
  *os << "\n  rest ";
  PrintQuoted(scan.rest, os);
}

inline void PrintTo(const FriendScan& scan, std::ostream* os) { PrintScan(scan, os); }
inline void PrintTo(const CouponScan& scan, std::ostream* os) { PrintScan(scan, os); }

}  // namespace kelvaro
