// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Friend list refresh and coupon listing, chosen with the mouse and keyboard against the demo
// site and a loopback test site; a friend's profile page opened in the browser.
#include "Commands.h"

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tools/demo-site/DemoSite.h"
#include "tools/httpd/Server.h"

using namespace commands_test;
using kelvaro::FromUtf8;
namespace input = testing_drive::system_input;

namespace {

class FriendCommandsTest : public CommandsTest {
 protected:
  std::vector<std::vector<std::string>> Expected(const std::vector<kelvaro::FriendRow>& rows) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) out.push_back({Utf8(r.nickname), Utf8(r.profileUrl), Utf8(r.status)});
    return out;
  }
  std::vector<std::vector<std::string>> Expected(const std::vector<kelvaro::CouponRow>& rows) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) out.push_back({Utf8(r.gameName), Utf8(r.discount), Utf8(r.validDate)});
    return out;
  }
  std::vector<std::string> Targets(const kelvaro::demo::DemoSite& site) const {
    std::vector<std::string> out;
    for (const auto& r : site.requests()) out.push_back(r.target);
    return out;
  }
  void Refresh() { ChooseFromContextMenu(form->ListView1, form->PopupMenu1, form->N2); }

  kelvaro::demo::DemoSite site;
};

TEST_F(FriendCommandsTest, RefreshReplacesTheFriendListWithTheFriendPage) {
  AddRow(form->ListView1, {u"old friend", u"http://127.0.0.1:1/id/old", u"Online"});
  ProfileUrl = FromUtf8(site.profileUrl());
  Person person;
  Refresh();

  EXPECT_EQ(Rows(form->ListView1), Expected(site.friendRows()));
  EXPECT_EQ(Utf8(form->Memo1->Text()), Utf8(kelvaro::ScanFriends(FromUtf8(site.friendPage())).rest));
  EXPECT_EQ(Targets(site), std::vector<std::string>{"/id/kelvaro-demo/friends/"});
  EXPECT_TRUE(person.shown.empty());  // the command shows nothing
  EXPECT_EQ(Status(), "");
}

// A refresh whose fetch fails: the list was cleared first, the buffer keeps the earlier text.
struct FailedRefresh {
  const char* name;
  const char* path;  // the profile address below the site's; none: the empty address
  const char* report;
  friend void PrintTo(const FailedRefresh& r, std::ostream* os) { *os << r.name; }
};

class FailedRefreshTest : public FriendCommandsTest, public testing::WithParamInterface<FailedRefresh> {};

TEST_P(FailedRefreshTest, LeavesAnEmptyListAndTheBufferAsItWas) {
  const FailedRefresh& c = GetParam();
  AddRow(form->ListView1, {u"old friend", u"http://127.0.0.1:1/id/old", u"Online"});
  form->Memo1->SetText(u"earlier text");
  ProfileUrl = c.path ? FromUtf8(site.base() + c.path) : Text();
  Person person;
  Refresh();
  EXPECT_EQ(form->ListView1->Items().Count(), 0);
  EXPECT_EQ(Utf8(form->Memo1->Text()), "earlier text");
  ASSERT_EQ(person.shown.size(), 1u);
  EXPECT_EQ(person.shown[0], (Person::Shown{"Kelvaro", c.report, true}));
}

INSTANTIATE_TEST_SUITE_P(Refresh, FailedRefreshTest,
                         testing::Values(FailedRefresh{"EmptyAddressClientNeverUsed", nullptr, "Unknown Protocol."},
                                         FailedRefresh{"NoSuchPage", "/id/nobody", "HTTP/1.1 404 Not Found."}),
                         testing::PrintToStringParamName());

TEST_F(FriendCommandsTest, EachChangeOfSelectionFetchesOnce) {
  ProfileUrl = FromUtf8(site.profileUrl());
  Refresh();
  const auto friends = site.friendRows();
  ASSERT_GE(friends.size(), 3u);
  const std::string inventory0 = Utf8(friends[0].profileUrl).substr(site.base().size()) + "/inventory/json/753/3";
  const std::string inventory1 = Utf8(friends[1].profileUrl).substr(site.base().size()) + "/inventory/json/753/3";

  form->ListView1->setFocus();
  ClickRow(form->ListView1, 0);
  EXPECT_EQ(Rows(form->ListView3), Expected(site.couponRows(Utf8(friends[0].profileUrl))));
  const Text document0 = FromUtf8(site.inventory(Utf8(friends[0].profileUrl)));
  EXPECT_EQ(Utf8(form->Memo1->Text()), Utf8(kelvaro::ScanCoupons(document0).rest));

  ClickRow(form->ListView1, 0);                        // already selected: nothing
  QTest::keyClick(form->ListView1, Qt::Key_Down);      // row by row with the keyboard
  EXPECT_EQ(Rows(form->ListView3), Expected(site.couponRows(Utf8(friends[1].profileUrl))));
  ClickRow(form->ListView1, 1, Qt::ControlModifier);   // deselected: the coupons stay
  EXPECT_EQ(form->ListView1->SelCount(), 0);
  EXPECT_EQ(Rows(form->ListView3), Expected(site.couponRows(Utf8(friends[1].profileUrl))));

  EXPECT_EQ(Targets(site), (std::vector<std::string>{"/id/kelvaro-demo/friends/", inventory0, inventory1}));
}

TEST_F(FriendCommandsTest, APressDraggedAcrossTheListSelectsOneRowAndFetchesOnce) {
  ProfileUrl = FromUtf8(site.profileUrl());
  Refresh();
  const auto friends = site.friendRows();
  ASSERT_GE(friends.size(), 5u);
  QWidget* rows = form->ListView1->viewport();
  QTest::mousePress(rows, Qt::LeftButton, {}, RowCenter(form->ListView1, 0));
  for (int row = 1; row < 5; ++row) QTest::mouseMove(rows, RowCenter(form->ListView1, row));
  QTest::mouseRelease(rows, Qt::LeftButton, {}, RowCenter(form->ListView1, 4));

  EXPECT_TRUE(form->ListView1->Items()[0].Selected());
  EXPECT_EQ(form->ListView1->SelCount(), 1);
  EXPECT_EQ(Rows(form->ListView3), Expected(site.couponRows(Utf8(friends[0].profileUrl))));
  const std::string inventory0 = Utf8(friends[0].profileUrl).substr(site.base().size()) + "/inventory/json/753/3";
  EXPECT_EQ(Targets(site), (std::vector<std::string>{"/id/kelvaro-demo/friends/", inventory0}));
}

// A friend row whose inventory fetch fails, selected after a row whose coupons the list shows.
struct FailedSelection {
  const char* name;
  const char16_t* profileUrl;  // the row's address below the site's; none: the empty address
  const char* target;          // what the site was asked for
  const char* report;
  friend void PrintTo(const FailedSelection& r, std::ostream* os) { *os << r.name; }
};

class FailedSelectionTest : public FriendCommandsTest, public testing::WithParamInterface<FailedSelection> {};

TEST_P(FailedSelectionTest, KeepsTheEarlierCoupons) {
  const FailedSelection& c = GetParam();
  ProfileUrl = FromUtf8(site.profileUrl());
  Refresh();
  AddRow(form->ListView1, {u"failing", c.profileUrl ? FromUtf8(site.base()) + c.profileUrl : Text(), u"Online"});
  const int failing = form->ListView1->Items().Count() - 1;

  ClickRow(form->ListView1, 0);
  const auto coupons = Rows(form->ListView3);
  const Text buffer = form->Memo1->Text();
  ASSERT_FALSE(coupons.empty());

  Person person;
  ClickRow(form->ListView1, failing);
  ASSERT_EQ(person.shown.size(), 1u);
  EXPECT_EQ(person.shown[0], (Person::Shown{"Kelvaro", c.report, true}));
  EXPECT_EQ(Rows(form->ListView3), coupons);
  EXPECT_EQ(form->Memo1->Text(), buffer);
  EXPECT_TRUE(form->ListView1->Items()[failing].Selected());
  EXPECT_EQ(site.requests().back().target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Selection, FailedSelectionTest,
    testing::Values(FailedSelection{"NoSuchProfile", u"/id/gone", "/id/gone/inventory/json/753/3",
                                    "HTTP/1.1 404 Not Found."},
                    // No host in the address: the client goes to the host it used last.
                    FailedSelection{"EmptyAddress", nullptr, "/inventory/json/753/3", "HTTP/1.1 404 Not Found."}),
    testing::PrintToStringParamName());

// A double-click on a friend selects it, loads its coupons once, and opens its profile page;
// Enter opens the selected friend's. Both come as the window system brings them, the second
// click of the double-click held while the first one's fetch waits.
TEST_F(FriendCommandsTest, EnterAndADoubleClickOpenTheFriendsProfileAndLoadTheCouponsOnce) {
  ProfileUrl = FromUtf8(site.profileUrl());
  Refresh();
  Activate();  // the keys go to the window, not to the menu just closed
  const auto friends = site.friendRows();
  ASSERT_GE(friends.size(), 3u);
  BrowserRecorder browser;
  Person person;

  input::DoubleClick(form->windowHandle(), Row(form->ListView1, 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened.size() == 1 && !kelvaro::ui::HeldInputWaiting(); }));
  EXPECT_EQ(browser.opened, (std::vector<std::string>{Utf8(friends[2].profileUrl)}));
  EXPECT_EQ(Rows(form->ListView3), Expected(site.couponRows(Utf8(friends[2].profileUrl))));
  const std::string inventory2 = Utf8(friends[2].profileUrl).substr(site.base().size()) + "/inventory/json/753/3";
  EXPECT_EQ(Targets(site), (std::vector<std::string>{"/id/kelvaro-demo/friends/", inventory2}));

  input::Key(form->windowHandle(), Qt::Key_Up);
  input::Key(form->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened.size() == 2 && !kelvaro::ui::HeldInputWaiting(); }));
  EXPECT_EQ(browser.opened.back(), Utf8(friends[1].profileUrl));
  EXPECT_EQ(Targets(site).size(), 3u);  // Up loaded that friend's coupons; Enter loaded nothing
  EXPECT_TRUE(person.shown.empty());
}

// Addresses come from the site's pages: only a web page is opened. Any other address is named in
// a message box, and nothing is started.
struct ProfileAddress {
  const char* name;
  const char* address;
  bool opened;
  friend void PrintTo(const ProfileAddress& a, std::ostream* os) { *os << a.name; }
};

class ProfileAddressTest : public FriendCommandsTest, public testing::WithParamInterface<ProfileAddress> {};

TEST_P(ProfileAddressTest, OnlyHttpAndHttpsReachTheBrowser) {
  const ProfileAddress& c = GetParam();
  Activate();
  AddRow(form->ListView1, {u"friend", FromUtf8(c.address), u"Online"});
  form->ListView1->SelectQuietly(0);  // as the run leaves it: the row shown, nothing to load
  form->ListView1->setFocus();
  BrowserRecorder browser;
  Person person;
  input::Key(form->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.empty() || !person.shown.empty(); }));
  QTest::qWait(20);  // nothing more comes
  if (c.opened) {
    EXPECT_EQ(browser.opened, std::vector<std::string>{c.address});
    EXPECT_TRUE(person.shown.empty());
  } else {
    EXPECT_TRUE(browser.opened.empty());
    ASSERT_EQ(person.shown.size(), 1u);
    EXPECT_EQ(person.shown[0],
              (Person::Shown{"Kelvaro", std::string("只在浏览器中打开 http:// 和 https:// 地址，未打开：") + c.address, false}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Open, ProfileAddressTest,
    testing::Values(ProfileAddress{"Http", "http://steamcommunity.com/id/alice", true},
                    ProfileAddress{"Https", "https://steamcommunity.com/profiles/76561197960287930", true},
                    ProfileAddress{"File", "file:///etc/passwd", false},
                    ProfileAddress{"FileWithHost", "file://server/share/friend.html", false},
                    ProfileAddress{"Script", "javascript:alert(1)", false},
                    ProfileAddress{"SchemeOfAProgram", "steam://run/105600", false},
                    ProfileAddress{"NoHost", "http:///id/alice", false},
                    ProfileAddress{"NoScheme", "steamcommunity.com/id/alice", false},
                    ProfileAddress{"Empty", "", false}),
    testing::PrintToStringParamName());

// Hostile pages reach the lists as the scanners cut them, whatever the markers' order.
TEST_F(FriendCommandsTest, RefreshScansWhateverThePageHolds) {
  const std::string odd = "friendSmallText\">x</a>friendBlock persona " + std::string(30, 'z') +
                          "\" href=\"http://a\"></a Content\">Nick<br>friendSmallText\">Online</span>tail";
  kelvaro::httpd::Server server(std::vector<kelvaro::httpd::Reply>{kelvaro::httpd::Ok(odd)});
  ProfileUrl = FromUtf8(server.base());
  Refresh();
  const kelvaro::FriendScan want = kelvaro::ScanFriends(FromUtf8(odd));
  EXPECT_EQ(Rows(form->ListView1), Expected(want.rows));
  EXPECT_EQ(Utf8(form->Memo1->Text()), Utf8(want.rest));
}

}  // namespace
