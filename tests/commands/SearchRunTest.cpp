// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The search run: its messages, its pause before every friend, the match rule, the order of the
// results, failures, and the commands that reach it at the pump.
#include "Commands.h"

#include "app/toolkit/Waiting.h"
#if KELVARO_TEST_DBUS
#include "TaskbarRecorder.h"
#endif
#include "tools/demo-site/DemoSite.h"
#include "tools/httpd/Server.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <algorithm>
#include <map>
#include <mutex>

using namespace commands_test;
using kelvaro::FromUtf8;
using kelvaro::httpd::Reply;
using kelvaro::httpd::Request;

namespace {

const std::string kFirstMessage = "鉴于高速搜索会导致网站拒绝访问，每次搜索中将暂缓两秒，请耐心等待。";

// A loopback site with one inventory per friend, answering in order, and a log of what the run
// did: its pauses, its fetches and its messages, in one sequence.
class SearchRunTest : public CommandsTest {
 protected:
  struct SiteFriend {
    std::string nickname;
    std::vector<std::string> games;
    bool fails = false;
  };

  void Serve(std::vector<SiteFriend> friends) {
    friends_ = std::move(friends);
    log_.clear();
    pauses_ = 0;
    server_ = std::make_unique<kelvaro::httpd::Server>([this](const Request& r) { return Answer(r); });
    std::vector<PageFriend> page;
    for (std::size_t i = 0; i < friends_.size(); ++i)
      page.push_back({friends_[i].nickname, server_->base() + "/profiles/" + std::to_string(76561198000000000 + i)});
    friendPage_ = FriendPage(page);
    ProfileUrl = FromUtf8(server_->base() + "/id/me");
    ChooseFromContextMenu(form->ListView1, form->PopupMenu1, form->N2);
    ASSERT_EQ(form->ListView1->Items().Count(), static_cast<int>(friends_.size()));
    form->Sleep = [this](int ms) {
      Log("pause " + std::to_string(ms));
      if (duringPause) duringPause(pauses_++);
    };
  }

  Reply Answer(const Request& r) {
    if (r.target == "/id/me/friends/") return kelvaro::httpd::Ok(friendPage_);
    for (std::size_t i = 0; i < friends_.size(); ++i) {
      if (r.target != "/profiles/" + std::to_string(76561198000000000 + i) + "/inventory/json/753/3") continue;
      Log("fetch " + friends_[i].nickname);
      if (friends_[i].fails) return kelvaro::httpd::Status("HTTP/1.1 503 Service Unavailable", "busy");
      return kelvaro::httpd::Chunked(Inventory(friends_[i].games), 64, "application/json; charset=utf-8");
    }
    return kelvaro::httpd::Status("HTTP/1.1 404 Not Found");
  }

  void Log(const std::string& what) {
    std::lock_guard lock(mutex_);
    log_.push_back(what);
  }
  std::vector<std::string> Logged() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  // Starts the search with a click on the menu bar; every message is answered with Enter.
  void Search() {
    person = std::make_unique<Person>(answerInput);
    person->onShown = [this] { Log("message " + person->shown.back().text); };
    ChooseFromMenuBar(form->N3);
  }

  void AddKeywords(std::vector<Text> keywords) {
    for (const Text& k : keywords) AddRow(form->ListView4, {k});
  }

  std::function<void(int pause)> duringPause;
  std::function<void(QWidget*)> answerInput;
  std::unique_ptr<Person> person;

 private:
  std::vector<SiteFriend> friends_;
  std::unique_ptr<kelvaro::httpd::Server> server_;
  std::string friendPage_;
  std::mutex mutex_;
  std::vector<std::string> log_;
  int pauses_ = 0;
};

using Rows_ = std::vector<std::vector<std::string>>;

TEST_F(SearchRunTest, ResultsComeInFriendCouponKeywordOrderWithEveryRepeat) {
  Serve({{"Alice", {"Pixel Piracy", "Terraria", "Pixel Piracy Deluxe"}},
         {"鲍勃", {}},
         {"Carol", {"pixel piracy", "Pixel Piracy"}}});
  AddRow(form->ListView2, {u"stale result", u"nobody"});
  AddKeywords({u"Pixel Piracy", u"Piracy", u"Pixel Piracy"});
  Search();

  const std::string estimate = "预计本次扫描时间为6秒左右";
  const std::string found = "共找到了9个结果";
  EXPECT_EQ(Logged(), (std::vector<std::string>{"message " + kFirstMessage, "message " + estimate,
                                                "pause 2000", "fetch Alice", "pause 2000", "fetch 鲍勃",
                                                "pause 2000", "fetch Carol", "message " + found}));
  EXPECT_EQ(Rows(form->ListView2), (Rows_{
      {"Pixel Piracy", "Alice"}, {"Pixel Piracy", "Alice"}, {"Pixel Piracy", "Alice"},
      {"Pixel Piracy Deluxe", "Alice"}, {"Pixel Piracy Deluxe", "Alice"}, {"Pixel Piracy Deluxe", "Alice"},
      // "pixel piracy" differs in letter case from every keyword
      {"Pixel Piracy", "Carol"}, {"Pixel Piracy", "Carol"}, {"Pixel Piracy", "Carol"},
  }));
  for (const auto& s : person->shown) EXPECT_EQ(s.title, "Kelvaro");
  EXPECT_EQ(Status(), "完成");
  EXPECT_EQ(Rows(form->ListView3), (Rows_{{"pixel piracy", "50% OFF", ""}, {"Pixel Piracy", "50% OFF", ""}}));
  EXPECT_TRUE(form->N2->isEnabled());
  EXPECT_TRUE(form->N3->isEnabled());
}

TEST_F(SearchRunTest, NoFriendsNoPauseNoFetch) {
  Serve({});
  AddKeywords({u"Pixel Piracy"});
  AddRow(form->ListView3, {u"kept", u"10% OFF", u""});
  form->Memo1->SetText(u"kept text");
  Search();
  EXPECT_EQ(Logged(), (std::vector<std::string>{"message " + kFirstMessage, "message 预计本次扫描时间为0秒左右",
                                                "message 共找到了0个结果"}));
  EXPECT_EQ(Rows(form->ListView3), (Rows_{{"kept", "10% OFF", ""}}));
  EXPECT_EQ(Utf8(form->Memo1->Text()), "kept text");
  EXPECT_EQ(Status(), "完成");
}

TEST_F(SearchRunTest, NoKeywordsStillWalksEveryFriend) {
  Serve({{"Alice", {"Pixel Piracy"}}, {"Bob", {"Terraria", "Hollow Knight"}}});
  Search();
  EXPECT_EQ(Logged(), (std::vector<std::string>{"message " + kFirstMessage, "message 预计本次扫描时间为4秒左右",
                                                "pause 2000", "fetch Alice", "pause 2000", "fetch Bob",
                                                "message 共找到了0个结果"}));
  EXPECT_EQ(Rows(form->ListView3), (Rows_{{"Terraria", "50% OFF", ""}, {"Hollow Knight", "50% OFF", ""}}));
  EXPECT_EQ(form->ListView2->Items().Count(), 0);
}

TEST_F(SearchRunTest, AFailedFetchEndsTheRunWhereItFailed) {
  struct Case { int failing; Rows_ results; };
  const Case cases[] = {
      {2, {{"Pixel Piracy", "Alice"}, {"Pixel Piracy 2", "Bob"}}},
      {0, {}},  // the results of an earlier run are gone too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    std::vector<SiteFriend> friends{{"Alice", {"Pixel Piracy"}}, {"Bob", {"Pixel Piracy 2"}},
                                    {"Carol", {"Pixel Piracy 3"}}, {"Dave", {"Pixel Piracy 4"}}};
    friends[static_cast<std::size_t>(c.failing)].fails = true;
    Serve(friends);
    AddKeywords({u"Pixel"});
    AddRow(form->ListView2, {u"earlier result", u"nobody"});
    form->Memo1->SetText(u"before");
    Search();

    ASSERT_EQ(person->shown.size(), 3u);  // no final message
    EXPECT_EQ(person->shown[2], (Person::Shown{"Kelvaro", "HTTP/1.1 503 Service Unavailable.", true}));
    EXPECT_EQ(Rows(form->ListView2), c.results);
    EXPECT_EQ(Status(), "正在搜索库存：" + friends[static_cast<std::size_t>(c.failing)].nickname);
    EXPECT_EQ(form->ListView3->Items().Count(), 0);
    EXPECT_EQ(form->ListView1->SelCount(), 0);  // no row claims the empty coupon list
    if (c.failing == 0) {
      EXPECT_EQ(Utf8(form->Memo1->Text()), "before");
    }
    const auto log = Logged();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("fetch", 0) == 0; }),
              c.failing + 1);
    EXPECT_TRUE(form->N2->isEnabled());  // the commands come back after a failed run too
    EXPECT_TRUE(form->N3->isEnabled());
    TearDown();
    SetUp();
  }
}

// Input that waited during a pause or a fetch is handled at the pump after the friend's scan.
TEST_F(SearchRunTest, AtThePumpOnlyCommandsThatCannotBreakTheRunAreAccepted) {
  Serve({{"Alice", {"Terraria"}}, {"Bob", {"Terraria", "Pixel Piracy"}}, {"Carol", {"Terraria"}}});
  AddKeywords({u"Pixel Piracy"});
  std::vector<std::string> enabledDuringRun;
  answerInput = [](QWidget* d) {
    auto* field = d->findChild<QLineEdit*>("Field");
    QTest::keyClicks(field, "Terraria");
    QTest::keyClick(field, Qt::Key_Return);
  };
  duringPause = [&](int pause) {
    enabledDuringRun.push_back(std::string(form->N2->isEnabled() ? "N2 on" : "N2 off") +
                               (form->N3->isEnabled() ? " N3 on" : " N3 off"));
    if (pause != 1) return;
    // Chosen while Bob's pause blocked the window: a click on Alice's row, the refresh, a second
    // search and a new keyword. They wait for the pump.
    // The click comes as the window system brings it; the menu items are triggered as a screen
    // reader's "press" does.
    testing_drive::system_input::Click(form->windowHandle(),
                                       form->ListView1->viewport()->mapTo(form, RowCenter(form->ListView1, 0)));
    for (QAction* item : {form->N2, form->N3, form->N4})
      QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    kelvaro::ui::Sleep(20);  // the window's own pause, which holds them
  };
  Search();

  EXPECT_EQ(enabledDuringRun, (std::vector<std::string>(3, "N2 off N3 off")));
  const auto log = Logged();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("fetch", 0) == 0; }), 3);
  EXPECT_EQ(std::count(log.begin(), log.end(), "message " + kFirstMessage), 1);  // no second run
  // The keyword added at Bob's pump counts from the matching that follows it.
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{"Pixel Piracy"}, {"Terraria"}}));
  EXPECT_EQ(Rows(form->ListView2), (Rows_{{"Terraria", "Bob"}, {"Pixel Piracy", "Bob"}, {"Terraria", "Carol"}}));
  EXPECT_EQ(Rows(form->ListView1).size(), 3u);  // no refresh happened
  EXPECT_TRUE(form->N2->isEnabled());
  EXPECT_TRUE(form->N3->isEnabled());

  // The run ends with the selection on the last friend walked, whose coupons the list shows, so
  // a click on the row chosen during the run is a change and shows that friend's coupons.
  EXPECT_TRUE(form->ListView1->Items()[2].Selected());
  EXPECT_EQ(form->ListView1->SelCount(), 1);
  ClickRow(form->ListView1, 0);
  EXPECT_EQ(Rows(form->ListView3), (Rows_{{"Terraria", "50% OFF", ""}}));
  EXPECT_EQ(Logged().back(), "fetch Alice");
}

TEST_F(SearchRunTest, ClosingTheWindowDuringThePauseEndsTheRunAndTheProgramAtOnce) {
  Serve({{"Alice", {"Pixel Piracy"}}, {"Bob", {"Pixel Piracy"}}, {"Carol", {"Pixel Piracy"}}});
  AddKeywords({u"Pixel Piracy"});
  bool pauseEnded = false;
  duringPause = [&](int pause) {
    if (pause != 1) return;
    // The close box during the window's own pause: the pause ends at once, and nothing more is
    // asked of the site.
    testing_drive::system_input::Close(form->windowHandle());
    try {
      kelvaro::ui::Sleep(60000);
      pauseEnded = true;
    } catch (const kelvaro::ui::Abandoned&) {
      Log("pause cut short");
      throw;
    }
  };
  QTimer::singleShot(0, [&] { Search(); });
  EXPECT_EQ(kelvaro::ui::Application::Run(), 0);

  EXPECT_FALSE(pauseEnded);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Logged(), (std::vector<std::string>{"message " + kFirstMessage, "message 预计本次扫描时间为6秒左右",
                                                "pause 2000", "fetch Alice", "pause 2000", "pause cut short"}));
  EXPECT_EQ(Rows(form->ListView2), (Rows_{{"Pixel Piracy", "Alice"}}));
}

// The program's own pause: 2000 ms before every friend, the first included, none after the
// last, with the window kept painted meanwhile.
TEST_F(SearchRunTest, TheRealPauseComesBeforeEveryFriend) {
  Serve({{"Alice", {}}, {"Bob", {}}});
  int timerRuns = 0;
  QTimer painter;
  QObject::connect(&painter, &QTimer::timeout, [&] { ++timerRuns; });
  form->Sleep = [&](int ms) {
    Log("pause " + std::to_string(ms));
    painter.start(50);
    const int before = timerRuns;
    kelvaro::ui::Sleep(ms);
    painter.stop();
    Log(timerRuns > before ? "window served during pause" : "window blocked during pause");
  };
  Search();
  EXPECT_EQ(Logged(), (std::vector<std::string>{"message " + kFirstMessage, "message 预计本次扫描时间为4秒左右",
                                                "pause 2000", "window served during pause", "fetch Alice",
                                                "pause 2000", "window served during pause", "fetch Bob",
                                                "message 共找到了0个结果"}));
}

// The progress bar as a screen reader reads it: its value and range, its text as its
// description; and the status panel beside it.
struct ProgressSeen {
  bool shown;
  double value = 0, maximum = 0;
  std::string text;
  bool panelBesideIt = false;
  bool operator==(const ProgressSeen&) const = default;
  friend void PrintTo(const ProgressSeen& p, std::ostream* os) {
    *os << (p.shown ? "shown " : "hidden ") << p.value << "/" << p.maximum << " \"" << p.text << "\""
        << (p.panelBesideIt ? " beside the panel" : "");
  }
};

ProgressSeen SeeProgress(TForm1* form) {
  QProgressBar* bar = form->StatusBar1->ProgressBar();
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(bar);
  if (!a11y || !a11y->valueInterface() || a11y->role() != QAccessible::ProgressBar) return {false, -1, -1, "no progress bar"};
  QWidget* panel = form->StatusBar1->findChild<QWidget*>("StatusPanel");
  if (a11y->state().invisible) return {false, 0, 0, "", panel->width() == form->StatusBar1->width()};
  return {true, a11y->valueInterface()->currentValue().toDouble(), a11y->valueInterface()->maximumValue().toDouble(),
          a11y->text(QAccessible::Description).toStdString(),
          panel->geometry().right() < bar->geometry().left() && bar->geometry().right() == form->StatusBar1->width() - 1};
}

// Friend i of N from each friend's pause on, with the time left; gone after the run, the panel
// spanning the whole bar again. Before the first fetch the pauses alone make the time left; after
// it, the fetch time counts too (how long a fetch takes here is not the test's business).
TEST_F(SearchRunTest, TheProgressBarFollowsTheRun) {
  Serve({{"Alice", {}}, {"Bob", {}}, {"Carol", {}}});
  std::vector<ProgressSeen> seen;
  duringPause = [&](int) { seen.push_back(SeeProgress(form)); };
  Search();
  seen.push_back(SeeProgress(form));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].text.rfind("2/3，剩余约", 0), 0u) << seen[2].text;
  seen[2].text = "checked";
  EXPECT_EQ(seen, (std::vector<ProgressSeen>{{false, 0, 0, "", true},
                                             {true, 1, 3, "1/3，剩余约4秒", true},
                                             {true, 2, 3, "checked", true},
                                             {false, 0, 0, "", true}}));
  EXPECT_EQ(Status(), "完成");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form->StatusBar1->ProgressBar())->text(QAccessible::Name).toStdString(),
            "搜索进度");
}

// Two friends of one nickname: each result opens the profile of the friend whose coupons gave
// it, by Enter and by a double-click.
TEST_F(SearchRunTest, AResultOpensTheProfileOfTheFriendItCameFrom) {
  Serve({{"Alice", {"Pixel Piracy"}}, {"Alice", {"Pixel Piracy 2"}}});
  AddKeywords({u"Pixel Piracy"});
  Search();
  ASSERT_EQ(Rows(form->ListView2), (Rows_{{"Pixel Piracy", "Alice"}, {"Pixel Piracy 2", "Alice"}}));
  const std::string first = Utf8(form->ListView1->Items()[0].SubItems()[0]);
  const std::string second = Utf8(form->ListView1->Items()[1].SubItems()[0]);
  ASSERT_NE(first, second);

  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  BrowserRecorder browser;
  namespace input = testing_drive::system_input;
  input::DoubleClick(form->windowHandle(), Row(form->ListView2, 1));
  input::Key(form->windowHandle(), Qt::Key_Up);
  input::Key(form->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened.size() == 2; }));
  EXPECT_EQ(browser.opened, (std::vector<std::string>{second, first}));
  const auto log = Logged();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("fetch", 0) == 0; }), 2);
}

TEST_F(SearchRunTest, TheWindowPausesWithTheToolkitSleep) {
  using SleepFunction = void (*)(int);
  const SleepFunction* target = form->Sleep.target<SleepFunction>();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(*target, &kelvaro::ui::Sleep);
}

}  // namespace

#if KELVARO_TEST_DBUS
namespace {

// The task-bar button follows a run: friend i of N after the pause, cleared at the end; a failed
// run shows the error until its report is closed. Read from the session bus as a dock reads it.
TEST_F(SearchRunTest, TheTaskBarButtonFollowsTheRun) {
  TaskbarRecorder dock;
  if (!dock.Listen()) GTEST_SKIP() << "no session bus: the CTest test taskbar_dbus runs this under dbus-run-session";
  const auto settle = [] { QTest::qWait(100); };  // the bus hands our own signals back

  Serve({{"Alice", {}}, {"Bob", {}}, {"Carol", {}}});
  Search();
  settle();
  EXPECT_EQ(dock.seen, (std::vector<std::string>{"progress 0.33", "progress 0.67", "progress 1.00", "cleared"}));

  dock.seen.clear();
  Serve({{"Alice", {}}, {"Bob", {}, true}});
  Search();  // the person answers the error report too: the shown list says when
  settle();
  EXPECT_EQ(person->shown.back().error, true);
  EXPECT_EQ(dock.seen, (std::vector<std::string>{"progress 0.50", "progress 1.00", "error", "cleared"}));

  // Stopped with Escape in the pause before the second friend: cleared as after a whole run.
  dock.seen.clear();
  Serve({{"Alice", {}}, {"Bob", {}}, {"Carol", {}}});
  duringPause = [&](int pause) {
    if (pause != 1) return;
    testing_drive::system_input::Key(form->windowHandle(), Qt::Key_Escape);
    kelvaro::ui::Sleep(60000);
  };
  Search();
  settle();
  EXPECT_EQ(Status(), "已停止");
  EXPECT_EQ(dock.seen, (std::vector<std::string>{"progress 0.33", "cleared"}));
}

}  // namespace
#endif
