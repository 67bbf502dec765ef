// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Pages as the site wrote them: the demo site's and the fixtures in tests/data.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tests/support/LiteralScanners.h"
#include "tests/support/Printers.h"
#include "text/Ascii.h"
#include "tools/demo-site/DemoSite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

namespace kelvaro {
namespace {

Text ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KELVARO_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return FromUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST(Fixtures, OlderFriendPageWithLineBreaksAndTabs) {
  const Text page = ReadFixture("friends-older-layout.html");
  const FriendScan scan = ScanFriends(page);
  const std::vector<FriendRow> expected = {
      // "in-game" ends exactly at the 40th code unit of the status source.
      {u"\r\n\t\t\t\t小明", u"http://127.0.0.1/profiles/76561198040512345", u"Gaming"},
      {u"\r\n\t\t\t\tMoonshade", u"http://127.0.0.1/id/moonshade", u"Last Online 3 days ago"},
      {u"\r\n\t\t\t\t王小红 &amp; 🐱", u"http://127.0.0.1/id/%E5%B0%8F%E7%BA%A2",
       u"\r\n\t\t\t\t\tOnline\r\n\t\t\t\t"},
  };
  EXPECT_EQ(scan.rows, expected);
  EXPECT_EQ(scan.rest, page.substr(page.rfind(u"friendSmallText") + 40));
  EXPECT_EQ(scan, literal::Friends(page));
}

// A trading card described before the coupons: its name end marker comes first, so the
// first coupon gives an extra row with an empty game name before its own.
TEST(Fixtures, InventoryWithACardBeforeTheCoupons) {
  const Text document = ReadFixture("inventory-card-first.json");
  const CouponScan scan = ScanCoupons(document);
  const std::vector<CouponRow> expected = {
      {u"", u"75% OFF", u""},
      {u"Pixel Piracy", u"75% OFF", u""},
      {u"Celeste \\u201cFarewell\\u201d", u"50% OFF", u""},
  };
  EXPECT_EQ(scan.rows, expected);
  EXPECT_EQ(scan, literal::Coupons(document));
}

TEST(DemoSitePages, FriendPageGivesTheListedFriends) {
  const demo::DemoSite site;
  const Text page = FromUtf8(site.friendPage());
  const FriendScan scan = ScanFriends(page);
  EXPECT_EQ(scan.rows, site.friendRows());
  EXPECT_EQ(scan, literal::Friends(page));
  EXPECT_EQ(Position(u"friendBlock persona ", scan.rest), 0);
}

class DemoInventories : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { site_ = std::make_unique<demo::DemoSite>(); }
  static void TearDownTestSuite() { site_.reset(); }
  static std::unique_ptr<demo::DemoSite> site_;
};

std::unique_ptr<demo::DemoSite> DemoInventories::site_;

TEST_P(DemoInventories, GiveTheListedCoupons) {
  const std::string address = site_->base() + GetParam();
  const Text inventory = FromUtf8(site_->inventory(address));
  ASSERT_FALSE(inventory.empty());
  const CouponScan scan = ScanCoupons(inventory);
  EXPECT_EQ(scan.rows, site_->couponRows(address));
  EXPECT_EQ(scan, literal::Coupons(inventory));
}

INSTANTIATE_TEST_SUITE_P(DemoSitePages, DemoInventories, ::testing::ValuesIn(demo::FriendPaths()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(1);  // "/id/afei" is "id_afei"
                           for (char& c : name)
                             if (!ascii::IsAlpha(c) && !ascii::IsDigit(c)) c = '_';
                           return name;
                         });

// What makes the demo worth showing: friends without coupons, friends with several, and a
// game held by more than one friend.
TEST(DemoSitePages, TableShowsEveryKindOfFriend) {
  const demo::DemoSite site;
  std::size_t without = 0;
  std::size_t several = 0;
  std::multiset<Text> games;
  for (const FriendRow& row : site.friendRows()) {
    const std::vector<CouponRow> coupons = site.couponRows(ToUtf8(row.profileUrl));
    without += coupons.empty();
    several += coupons.size() > 1;
    for (const CouponRow& coupon : coupons) games.insert(coupon.gameName);
  }
  EXPECT_GE(without, 2u);
  EXPECT_GE(several, 3u);
  EXPECT_GE(games.count(u"Pixel Piracy"), 2u);
}

}  // namespace
}  // namespace kelvaro
