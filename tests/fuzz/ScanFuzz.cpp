// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Both scanners on any text: they must not crash, and must agree with their rules read step
// by step, row for row and on the rest; where no three digits stand before a "% OFF", the
// coupon scanner must also agree with the cut exactly as the rules write it, which the
// three-digit mend leaves alone.
//
// The bytes become text as tests/support/FuzzInput.h says.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tests/support/FuzzInput.h"
#include "tests/support/LiteralScanners.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace kelvaro;

void Check(bool ok) {
  if (!ok) std::abort();
}

template <class Scanner, class Row, class Scan>
void StepAgrees(const Text& text, const Scan& whole) {
  Scanner scanner(text);
  Row row;
  std::size_t rows = 0;
  while (scanner.next(row)) {
    Check(rows < whole.rows.size() && row == whole.rows[rows]);
    ++rows;
  }
  Check(rows == whole.rows.size() && scanner.rest() == whole.rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text = testsupport::DecodeFuzzInput(data, size);

  const FriendScan friends = ScanFriends(text);
  Check(friends == literal::Friends(text));
  const CouponScan coupons = ScanCoupons(text);
  Check(coupons == literal::Coupons(text));
  if (!literal::HasThreeDigitDiscount(text)) Check(coupons == literal::Coupons(text, false));

  // Row by row, with one row reused as the window does, the same rows and rest.
  StepAgrees<FriendScanner, FriendRow>(text, friends);
  StepAgrees<CouponScanner, CouponRow>(text, coupons);
  return 0;
}
