// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CouponScanner.h"
#include "tests/support/Layout.h"
#include "tests/support/LiteralScanners.h"
#include "tests/support/Printers.h"
#include "tools/pages/Pages.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kelvaro {
namespace {

using pages::Coupon;
using testsupport::Layout;
using testsupport::Span;

const Text kNameEnd = u"\",\"market_name\"";

TEST(CouponScanner, WorkedExampleByPositions) {
  const Text inventory = Layout(500, {{51, u"% OFF"}, {81, kNameEnd}});
  const CouponScan scan = ScanCoupons(inventory);
  ASSERT_EQ(scan.rows.size(), 1u);
  EXPECT_EQ(scan.rows[0].gameName, Span(inventory, 57, 80));
  EXPECT_EQ(scan.rows[0].discount, Span(inventory, 49, 50) + u"% OFF");
  EXPECT_EQ(scan.rows[0].validDate, u"");
  EXPECT_EQ(scan.rest, Span(inventory, 101, 500));
}

struct CouponCase {
  const char* name;
  Text inventory;
  std::vector<CouponRow> rows;
  Text rest;
};

void PrintTo(const CouponCase& c, std::ostream* os) { *os << c.name; }

// The rest behind the last coupon's cut, which lies 20 code units behind its name end marker.
Text AfterLastNameEnd(const Text& inventory, std::size_t more = 0) {
  return inventory.substr(inventory.rfind(kNameEnd) + 20 + more);
}

std::vector<CouponCase> CouponCases() {
  const Text three = pages::Inventory(
      {Coupon(u"75", u"Pixel Piracy"), Coupon(u"50", u"像素海盗"), Coupon(u"33", u"Dust: An Elysian Tail")});
  // A three-digit discount opens the market name too, so its "% OFF" stands right at the cut.
  const Text hundredFirst = pages::Inventory({Coupon(u"100", u"Portal 2"), Coupon(u"50", u"Celeste")});
  const Text hundredLast = pages::Inventory({Coupon(u"50", u"Celeste"), Coupon(u"100", u"Portal 2")});
  const Text early = kNameEnd + Text(5, u'.') + u"% OFF Game" + kNameEnd + u"tail";
  const Text late = kNameEnd + Text(4, u'.') + u"% OFF Game" + kNameEnd + u"tail";
  return {
      {"EmptyInventory", u"", {}, u""},
      {"NoOff", pages::PrivateInventory(), {}, pages::PrivateInventory()},
      {"CouponsInOrder",
       three,
       {{u"Pixel Piracy", u"75% OFF", u""},
        {u"像素海盗", u"50% OFF", u""},
        {u"Dust: An Elysian Tail", u"33% OFF", u""}},
       AfterLastNameEnd(three)},
      // The discount is the two code units before the percent sign, whatever they are.
      {"OneDigitDiscount", u"\"name\":\"5% OFF Game" + kNameEnd, {{u"Game", u"\"5% OFF", u""}}, u""},
      {"ThreeDigitDiscount", u"\"100% OFF Game" + kNameEnd, {{u"Game", u"00% OFF", u""}}, u""},
      // The cut also takes the market name's "% OFF", so the next coupon keeps its row...
      {"ThreeDigitDiscountThenAnother",
       hundredFirst,
       {{u"Portal 2", u"00% OFF", u""}, {u"Celeste", u"50% OFF", u""}},
       AfterLastNameEnd(hundredFirst)},
      // ...and the last one leaves no row of its market name.
      {"ThreeDigitDiscountLast",
       hundredLast,
       {{u"Celeste", u"50% OFF", u""}, {u"Portal 2", u"00% OFF", u""}},
       AfterLastNameEnd(hundredLast, 5)},
      {"OffAtPositionOne", u"% OFF Game" + kNameEnd, {{u"Game", u"% % OFF", u""}}, u""},
      {"OffAtPositionTwo", u"x% OFF Game" + kNameEnd, {{u"Game", u"x%% OFF", u""}}, u""},
      {"NameEndRightAfterOff", u"% OFF" + kNameEnd + u"......", {{u"", u"% % OFF", u""}}, u"."},
      {"NameEndOneUnitAfterOff", u"% OFF " + kNameEnd + u"......", {{u"", u"% % OFF", u""}}, u"."},
      // A name end marker 20 units before "% OFF" leaves it for another pass, where it then
      // stands at position 1 of the rest...
      {"NameEndFarBeforeOff", early, {{u"", u"..% OFF", u""}, {u"Game", u"% % OFF", u""}}, u""},
      // ...one unit nearer, the cut takes the percent sign away.
      {"NameEndNearBeforeOff", late, {{u"", u"..% OFF", u""}}, late.substr(20)},
  };
}

class Inventories : public ::testing::TestWithParam<CouponCase> {};

TEST_P(Inventories, RowsAndRest) {
  const CouponCase& c = GetParam();
  const CouponScan scan = ScanCoupons(c.inventory);
  EXPECT_EQ(scan.rows, c.rows);
  EXPECT_EQ(scan.rest, c.rest);
  EXPECT_EQ(scan, literal::Coupons(c.inventory));
}

INSTANTIATE_TEST_SUITE_P(CouponScanner, Inventories, ::testing::ValuesIn(CouponCases()),
                         [](const ::testing::TestParamInfo<CouponCase>& info) { return info.param.name; });

// No name end marker: empty game names, and every cut takes exactly 19 code units until the
// "% OFF" is gone.
TEST(CouponScanner, RunWithoutNameEnd) {
  const Text inventory = Layout(200, {{150, u"% OFF"}});
  const std::vector<CouponRow> rows(8, CouponRow{u"", Span(inventory, 148, 149) + u"% OFF", u""});
  EXPECT_EQ(ScanCoupons(inventory), (CouponScan{rows, Span(inventory, 153, 200)}));
}

TEST(CouponScanner, RestIsTheBufferBeforeTheLatestRowsCut) {
  const Text inventory = pages::Inventory({Coupon(u"10", u"A"), Coupon(u"20", u"B")});
  CouponScanner scanner(inventory);
  CouponRow row;
  ASSERT_TRUE(scanner.next(row));
  EXPECT_EQ(row.gameName, u"A");
  EXPECT_EQ(scanner.rest(), inventory);
  ASSERT_TRUE(scanner.next(row));
  EXPECT_EQ(row.gameName, u"B");
  EXPECT_EQ(scanner.rest(), inventory.substr(inventory.find(kNameEnd) + 20));
  EXPECT_FALSE(scanner.next(row));
  EXPECT_EQ(scanner.rest(), literal::Coupons(inventory).rest);
}

}  // namespace
}  // namespace kelvaro
