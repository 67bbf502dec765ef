#include "scan/CouponScanner.h"
#include "tests/scan/LiteralScanners.h"
#include "tests/scan/ScanTestSupport.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

using testing::Layout;
using testing::Span;

const Text kNameEnd = u"\",\"market_name\"";

TEST(CouponScanner, WorkedExampleByPositions) {
  const Text document = Layout(500, {{51, u"% OFF"}, {81, kNameEnd}});
  const CouponScan scan = ScanCoupons(document);
  ASSERT_EQ(scan.rows.size(), 1u);
  EXPECT_EQ(scan.rows[0].gameName, Span(document, 57, 80));
  EXPECT_EQ(scan.rows[0].discount, Span(document, 49, 50) + u"% OFF");
  EXPECT_EQ(scan.rows[0].validDate, u"");
  EXPECT_EQ(scan.rest, Span(document, 101, 500));
}

// A coupon's description as the inventory document wrote it.
Text Coupon(TextView discount, TextView game) {
  const Text name = Text(discount) + u"% OFF " + Text(game);
  return u"\"1_0\":{\"appid\":\"753\",\"name\":\"" + name + kNameEnd + u":\"" + name +
         u"\",\"type\":\"Coupon\"},";
}

struct CouponCase {
  const char* name;
  Text document;
  std::vector<CouponRow> rows;
  Text rest;
};

std::vector<CouponCase> CouponCases() {
  const Text three = u"{\"rgDescriptions\":{" + Coupon(u"75", u"Pixel Piracy") +
                     Coupon(u"50", u"像素海盗") + Coupon(u"33", u"Dust: An Elysian Tail") + u"}}";
  const Text early = kNameEnd + Text(5, u'.') + u"% OFF Game" + kNameEnd + u"tail";
  const Text late = kNameEnd + Text(4, u'.') + u"% OFF Game" + kNameEnd + u"tail";
  return {
      {"EmptyDocument", u"", {}, u""},
      {"NoOff", u"{\"success\":false,\"Error\":\"This profile is private.\"}", {},
       u"{\"success\":false,\"Error\":\"This profile is private.\"}"},
      {"CouponsInDocumentOrder", three,
       {{u"Pixel Piracy", u"75% OFF", u""},
        {u"像素海盗", u"50% OFF", u""},
        {u"Dust: An Elysian Tail", u"33% OFF", u""}},
       three.substr(three.rfind(kNameEnd) + 20)},
      // The discount is the two code units before the percent sign, whatever they are.
      {"OneDigitDiscount", u"\"name\":\"5% OFF Game" + kNameEnd, {{u"Game", u"\"5% OFF", u""}}, u""},
      {"ThreeDigitDiscount", u"\"100% OFF Game" + kNameEnd, {{u"Game", u"00% OFF", u""}}, u""},
      {"OffAtPositionOne", u"% OFF Game" + kNameEnd, {{u"Game", u"% % OFF", u""}}, u""},
      {"OffAtPositionTwo", u"x% OFF Game" + kNameEnd, {{u"Game", u"x%% OFF", u""}}, u""},
      {"NameEndRightAfterOff", u"% OFF" + kNameEnd + u"......", {{u"", u"% % OFF", u""}}, u"."},
      {"NameEndOneUnitAfterOff", u"% OFF " + kNameEnd + u"......", {{u"", u"% % OFF", u""}}, u"."},
          // A name end marker 20 units before "% OFF" leaves it for another pass, where it then
      // stands at position 1 of the rest...
      {"NameEndFarBeforeOff", early,
       {{u"", u"..% OFF", u""}, {u"Game", u"% % OFF", u""}}, u""},
      // ...one unit nearer, the cut takes the percent sign away.
      {"NameEndNearBeforeOff", late, {{u"", u"..% OFF", u""}}, late.substr(20)},
  };
}

TEST(CouponScanner, Cases) {
  for (const CouponCase& c : CouponCases()) {
    SCOPED_TRACE(c.name);
    const CouponScan scan = ScanCoupons(c.document);
    EXPECT_EQ(scan.rows, c.rows);
    EXPECT_EQ(scan.rest, c.rest);
    EXPECT_EQ(scan, literal::Coupons(c.document));
  }
}

// No name end marker: empty game names, and every cut takes exactly 19 code units until the
// "% OFF" is gone.
TEST(CouponScanner, RunWithoutNameEnd) {
  const Text document = Layout(200, {{150, u"% OFF"}});
  const CouponScan scan = ScanCoupons(document);
  ASSERT_EQ(scan.rows.size(), 8u);
  for (const CouponRow& row : scan.rows) EXPECT_EQ(row, (CouponRow{u"", Span(document, 148, 149) + u"% OFF", u""}));
  EXPECT_EQ(scan.rest, Span(document, 153, 200));
}

TEST(CouponScanner, RestIsTheBufferBeforeTheLatestRowsCut) {
  const Text document = Coupon(u"10", u"A") + Coupon(u"20", u"B");
  CouponScanner scanner(document);
  CouponRow row;
  EXPECT_EQ(scanner.rest(), document);
  ASSERT_TRUE(scanner.next(row));
  EXPECT_EQ(row.gameName, u"A");
  EXPECT_EQ(scanner.rest(), document);
  ASSERT_TRUE(scanner.next(row));
  EXPECT_EQ(row.gameName, u"B");
  EXPECT_EQ(scanner.rest(), document.substr(document.find(kNameEnd) + 20));
  EXPECT_FALSE(scanner.next(row));
  EXPECT_EQ(scanner.rest(), literal::Coupons(document).rest);
}

}  // namespace
}  // namespace kelvaro
