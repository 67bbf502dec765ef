// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a person does while the window waits for the site or for the search run's pause: clicks,
// keys, menus and a screen reader's requests are handled once each, in the order they came,
// after the wait (or at the run's pump), and no command starts inside another one's wait.
// Input comes as the window system brings it (queued for Qt's event loop), as real input does.
#include "Commands.h"

#include "app/toolkit/Waiting.h"
#include "tools/httpd/Server.h"

#include <QAccessible>
#include <QProgressBar>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QElapsedTimer>
#include <QStyleHints>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace commands_test;
using kelvaro::FromUtf8;
namespace input = testing_drive::system_input;

namespace {

// A loopback site whose inventory replies wait until the test has acted: when request n has
// arrived, whileHeld(n) runs on the window's thread (from its waiting loop), then the reply goes.
// A friend whose nickname begins with "broken" gets a server error.
class HeldSite {
 public:
  explicit HeldSite(std::map<std::string, std::vector<std::string>> games)
      : games_(std::move(games)), server_([this](const kelvaro::httpd::Request& r) { return answer(r); }) {}

  std::string profile(const std::string& nickname) const { return server_.base() + "/id/" + nickname; }

  std::function<void(int n)> whileHeld;

  // Called from a timer on the window's thread.
  void poll() {
    int n;
    {
      std::lock_guard lock(mutex_);
      if (arrived_ <= released_) return;
      n = released_;
    }
    if (whileHeld) whileHeld(n);
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }

  std::vector<std::string> fetched() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  kelvaro::httpd::Reply answer(const kelvaro::httpd::Request& r) {
    const std::string suffix = "/inventory/json/753/3";
    std::string nickname = r.target.substr(4);  // "/id/"
    if (nickname.size() < suffix.size() || nickname.compare(nickname.size() - suffix.size(), suffix.size(), suffix))
      return kelvaro::httpd::Status("HTTP/1.1 404 Not Found");
    nickname.resize(nickname.size() - suffix.size());
    std::unique_lock lock(mutex_);
    log_.push_back(nickname);
    const int n = arrived_++;
    changed_.wait(lock, [&] { return released_ > n; });
    if (nickname.rfind("broken", 0) == 0) return kelvaro::httpd::Status("HTTP/1.1 500 Internal Server Error");
    return kelvaro::httpd::Ok(Inventory(games_[nickname]), "application/json; charset=utf-8");
  }

  std::map<std::string, std::vector<std::string>> games_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
  int arrived_ = 0, released_ = 0;
  kelvaro::httpd::Server server_;  // last: its threads stop before the rest goes
};

class InputDuringWaitsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // Each test's first click lands where the last test's did, moments later: no click here is
    // the second of a double-click.
    doubleClick_ = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    Activate();
    QObject::connect(&poller_, &QTimer::timeout, [this] {
      if (site) site->poll();
    });
    poller_.start(2);
  }
  void TearDown() override {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClick_);
    poller_.stop();
    CommandsTest::TearDown();
    site.reset();
  }

  void Serve(std::map<std::string, std::vector<std::string>> games) {
    std::vector<std::string> names;
    for (const auto& [name, list] : games) names.push_back(name);
    site = std::make_unique<HeldSite>(std::move(games));
    for (const std::string& name : names) AddRow(form->ListView1, {FromUtf8(name), FromUtf8(site->profile(name)), u"Online"});
  }

  QWindow* window() const { return form->windowHandle(); }
  QPoint MenuBarItem(QAction* item) const {
    return InWindow(form->MainMenu1, form->MainMenu1->actionGeometry(item).center());
  }
  QPoint KeywordList() const { return InWindow(form->ListView4->viewport(), QPoint(10, 10)); }

  // Lets the event loop run until done holds; a generous bound turns a hang into a failure.
  static bool Eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }
  // The run's final message has been shown and answered.
  static bool RunEnded(const Person& person) {
    return !person.shown.empty() && person.shown.back().text.rfind("共找到了", 0) == 0 && Idle();
  }
  static bool Idle() {
    return kelvaro::ui::Application::HandlerDepth() == 0 && !kelvaro::ui::HeldInputWaiting() &&
           !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
  }

  std::unique_ptr<HeldSite> site;

 private:
  QTimer poller_;
  int doubleClick_ = 0;
};

TEST_F(InputDuringWaitsTest, ArrowKeysDuringAFetchFetchEachFriendOnceInOrder) {
  Serve({{"alice", {"Terraria"}}, {"bob", {"Pixel Piracy"}}, {"carol", {"Hollow Knight"}}});
  Person person;
  site->whileHeld = [&](int n) {
    if (n != 0) return;
    input::Key(window(), Qt::Key_Down);
    input::Key(window(), Qt::Key_Down);
  };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return site->fetched().size() == 3 && Idle(); }));
  QTest::qWait(50);  // nothing more comes
  EXPECT_EQ(site->fetched(), (std::vector<std::string>{"alice", "bob", "carol"}));
  EXPECT_TRUE(person.shown.empty());  // no error box
  EXPECT_TRUE(form->ListView1->Items()[2].Selected());
  EXPECT_EQ(Rows(form->ListView3), (std::vector<std::vector<std::string>>{{"Hollow Knight", "50% OFF", ""}}));
}

TEST_F(InputDuringWaitsTest, TheCopyKeyDuringAFetchCopiesAfterIt) {
  Serve({{"alice", {"Terraria"}}});
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  QString duringWait;
  site->whileHeld = [&](int) {
    input::Key(window(), Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
    QTest::qWait(20);
    duringWait = clipboard->text();
  };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return site->fetched().size() == 1 && Idle(); }));
  EXPECT_EQ(duringWait, QStringLiteral("before"));
  EXPECT_EQ(clipboard->text(), QString::fromStdString("alice\t" + site->profile("alice") + "\tOnline"));
}

TEST_F(InputDuringWaitsTest, ASearchChosenDuringAFetchStartsAfterIt) {
  Serve({{"alice", {"Pixel Piracy"}}, {"bob", {"Terraria"}}});
  AddRow(form->ListView4, {u"Pixel Piracy"});
  form->Sleep = [](int) { kelvaro::ui::Sleep(5); };
  Person person;
  std::vector<size_t> shownWhileHeld;
  site->whileHeld = [&](int n) {
    shownWhileHeld.push_back(person.shown.size());
    if (n == 0) input::Click(window(), MenuBarItem(form->N3));
  };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return person.shown.size() == 3 && Idle(); }));
  EXPECT_EQ(site->fetched(), (std::vector<std::string>{"alice", "alice", "bob"}));
  EXPECT_EQ(shownWhileHeld, (std::vector<size_t>{0, 2, 2}));  // the run began after the first fetch
  EXPECT_EQ(person.texts().back(), "共找到了1个结果");
  for (const auto& s : person.shown) EXPECT_FALSE(s.error);
  EXPECT_EQ(Status(), "完成");
}

TEST_F(InputDuringWaitsTest, KeysTypedAfterAClickReachThePromptItOpens) {
  Serve({{"alice", {"Terraria"}}});
  site->whileHeld = [&](int) {
    input::Click(window(), MenuBarItem(form->N1));
    input::Type(window(), QStringLiteral("http://site.test/id/typed"));
    input::Key(window(), Qt::Key_Return, QStringLiteral("\r"));
  };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return site->fetched().size() == 1 && Idle(); }));
  EXPECT_EQ(Utf8(ProfileUrl), "http://site.test/id/typed");
}

// Right-click the keyword list, Down and Enter on "添加", type the keyword, Enter: all while the
// window waits. It lands once, and the window is left idle.
void AddKeywordByMenu(QWindow* window, QPoint keywordList) {
  input::Click(window, keywordList, Qt::RightButton);
  input::Key(window, Qt::Key_Down);
  input::Key(window, Qt::Key_Return, QStringLiteral("\r"));
  input::Type(window, QStringLiteral("Hollow Knight"));
  input::Key(window, Qt::Key_Return, QStringLiteral("\r"));
}

TEST_F(InputDuringWaitsTest, AKeywordAddedThroughTheMenuDuringAFetchLandsOnce) {
  Serve({{"alice", {"Terraria"}}});
  site->whileHeld = [&](int) { AddKeywordByMenu(window(), KeywordList()); };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return site->fetched().size() == 1 && Idle() && form->ListView4->Items().Count() > 0; }));
  QTest::qWait(50);
  EXPECT_EQ(Rows(form->ListView4), (std::vector<std::vector<std::string>>{{"Hollow Knight"}}));
  EXPECT_TRUE(Idle());
}

TEST_F(InputDuringWaitsTest, AKeywordAddedThroughTheMenuDuringAPauseCountsForThatFriend) {
  Serve({{"alice", {"Hollow Knight"}}});
  bool once = false;
  form->Sleep = [&](int) {
    if (!once) AddKeywordByMenu(window(), KeywordList());
    once = true;
    kelvaro::ui::Sleep(50);  // the window's own pause: the input waits for the pump
  };
  Person person;
  QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, form->MainMenu1->actionGeometry(form->N3).center());
  ASSERT_TRUE(Eventually([&] { return RunEnded(person); }));
  EXPECT_EQ(person.shown.size(), 4u);  // the two messages, the prompt at the pump, the result
  EXPECT_EQ(Rows(form->ListView4), (std::vector<std::vector<std::string>>{{"Hollow Knight"}}));
  EXPECT_EQ(Rows(form->ListView2), (std::vector<std::vector<std::string>>{{"Hollow Knight", "alice"}}));
  EXPECT_EQ(person.texts().back(), "共找到了1个结果");
}

// A menu opened at the pump is modal, as on Windows: the command chosen in it runs before the
// friend's coupons are matched.
TEST_F(InputDuringWaitsTest, ClearChosenFromAMenuOpenedAtThePumpCountsForThatFriend) {
  Serve({{"alice", {"Pixel Piracy"}}});
  AddRow(form->ListView4, {u"Pixel Piracy"});
  form->Sleep = [&](int) {
    input::Click(window(), KeywordList(), Qt::RightButton);
    kelvaro::ui::Sleep(20);
  };
  // The person takes a moment to choose: a menu that did not hold the run would let it go on.
  QTimer chooser;
  QElapsedTimer open;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu != form->PopupMenu2 || !menu->isVisible()) return;
    if (!open.isValid()) open.start();
    if (open.elapsed() >= 200) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form->N6).center());
  });
  chooser.start(2);
  Person person;
  QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, form->MainMenu1->actionGeometry(form->N3).center());
  ASSERT_TRUE(Eventually([&] { return person.shown.size() == 3 && Idle(); }));
  EXPECT_EQ(form->ListView4->Items().Count(), 0);
  EXPECT_EQ(form->ListView2->Items().Count(), 0);
  EXPECT_EQ(person.texts().back(), "共找到了0个结果");
}

// A wish list pasted during the pause lands at the pump, as "添加" would, and counts for that
// friend.
TEST_F(InputDuringWaitsTest, AWishListPastedDuringAPauseCountsForThatFriend) {
  Serve({{"alice", {"Hollow Knight", "Terraria"}}});
  QGuiApplication::clipboard()->setText(QStringLiteral("Terraria\nHollow Knight\n"));
  form->Sleep = [&](int) {
    input::Click(window(), KeywordList());
    input::Key(window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    kelvaro::ui::Sleep(50);  // the window's own pause: the input waits for the pump
  };
  Person person;
  QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, form->MainMenu1->actionGeometry(form->N3).center());
  ASSERT_TRUE(Eventually([&] { return RunEnded(person); }));
  EXPECT_EQ(Rows(form->ListView4), (std::vector<std::vector<std::string>>{{"Terraria"}, {"Hollow Knight"}}));
  EXPECT_EQ(Rows(form->ListView2),
            (std::vector<std::vector<std::string>>{{"Hollow Knight", "alice"}, {"Terraria", "alice"}}));
}

// Escape during the run's waits: never held, it stops the run there. The results so far stay,
// the run ends with its final message and "已停止", and the site is asked nothing more.
class StopTest : public InputDuringWaitsTest {
 protected:
  void SetUp() override {
    InputDuringWaitsTest::SetUp();
    Serve({{"alice", {"Pixel Piracy"}}, {"bob", {"Pixel Piracy 2"}}, {"carol", {"Pixel Piracy 3"}}});
    AddRow(form->ListView4, {u"Pixel Piracy"});
    person = std::make_unique<Person>();
    person->onShown = [this] {
      // The person reads the final message a moment before answering it: what it leaves held
      // would reach the message (or be lost on the window behind it) by then.
      if (person->shown.back().text.rfind("共找到了", 0) != 0) return;
      QTest::qWait(100);
      progressAtFinal = form->StatusBar1->ProgressBar()->isVisible();
      heldAtFinal = kelvaro::ui::HeldInputWaiting();
    };
  }
  void Stop() { input::Key(window(), Qt::Key_Escape); }
  void Search() {
    QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, form->MainMenu1->actionGeometry(form->N3).center());
  }
  void ExpectStoppedAfter(const std::string& lastFriend) {
    ASSERT_TRUE(Eventually([&] { return RunEnded(*person); }));
    EXPECT_EQ(person->texts(), (std::vector<std::string>{"鉴于高速搜索会导致网站拒绝访问，每次搜索中将暂缓两秒，请耐心等待。",
                                                          "预计本次扫描时间为6秒左右", "共找到了1个结果"}));
    for (const auto& s : person->shown) EXPECT_FALSE(s.error);
    EXPECT_EQ(Status(), "已停止");
    EXPECT_EQ(Rows(form->ListView2), (std::vector<std::vector<std::string>>{{"Pixel Piracy", "alice"}}));
    EXPECT_FALSE(form->StatusBar1->ProgressBar()->isVisible());
    EXPECT_TRUE(form->N2->isEnabled());
    EXPECT_TRUE(form->N3->isEnabled());
    QTest::qWait(50);  // nothing more comes
    std::vector<std::string> asked{"alice"};
    if (lastFriend != "alice") asked.push_back(lastFriend);
    EXPECT_EQ(site->fetched(), asked);
  }

  std::unique_ptr<Person> person;
  bool progressAtFinal = false, heldAtFinal = false;
};

TEST_F(StopTest, EscapeDuringThePauseCutsItShort) {
  int pauses = 0;
  bool cutShort = false;
  form->Sleep = [&](int) {
    if (pauses++ != 1) return kelvaro::ui::Sleep(5);
    Stop();
    try {
      kelvaro::ui::Sleep(60000);
    } catch (const kelvaro::ui::Stopped&) {
      cutShort = true;
      throw;
    }
  };
  Search();
  ExpectStoppedAfter("alice");
  EXPECT_TRUE(cutShort);
  EXPECT_FALSE(progressAtFinal);  // the bar went with the walk, before its final message
  // The coupon list shows alice's coupons, and the selection says so.
  EXPECT_EQ(Rows(form->ListView3), (std::vector<std::vector<std::string>>{{"Pixel Piracy", "50% OFF", ""}}));
  EXPECT_TRUE(form->ListView1->Items()[0].Selected());

  // The next run is not stopped by the last one's Escape.
  form->Sleep = [](int) { kelvaro::ui::Sleep(5); };
  person->shown.clear();
  Search();
  ASSERT_TRUE(Eventually([&] { return RunEnded(*person); }));
  EXPECT_EQ(person->texts().back(), "共找到了3个结果");
  EXPECT_EQ(Status(), "完成");
}

TEST_F(StopTest, EscapeDuringAFetchCutsItShort) {
  form->Sleep = [](int) { kelvaro::ui::Sleep(5); };
  site->whileHeld = [&](int n) {
    if (n != 1) return;
    Stop();
    QTest::qWait(20);  // the stop is taken while the site still holds bob's inventory
  };
  Search();
  ExpectStoppedAfter("bob");
  // Bob's coupons never came: the list is empty and no friend claims it.
  EXPECT_EQ(form->ListView3->Items().Count(), 0);
  EXPECT_EQ(form->ListView1->SelCount(), 0);
  EXPECT_FALSE(heldAtFinal);
}

// A click held during the fetch, then Escape: the Escape stops the run at once; the click waits
// behind the final message and is handed on after the run, where it shows that friend's coupons.
TEST_F(StopTest, AClickHeldBeforeTheStopIsHandedOnAfterTheRun) {
  form->Sleep = [](int) { kelvaro::ui::Sleep(5); };
  site->whileHeld = [&](int n) {
    if (n != 1) return;
    input::Click(window(), Row(form->ListView1, 0));
    Stop();
    QTest::qWait(20);
  };
  Search();
  ASSERT_TRUE(Eventually([&] { return RunEnded(*person) && site->fetched().size() == 3 && Idle(); }));
  EXPECT_TRUE(heldAtFinal);  // the click was still held while the final message was open
  EXPECT_EQ(person->texts().back(), "共找到了1个结果");
  EXPECT_EQ(Status(), "已停止");
  EXPECT_EQ(site->fetched(), (std::vector<std::string>{"alice", "bob", "alice"}));
  EXPECT_TRUE(form->ListView1->Items()[0].Selected());
  EXPECT_EQ(Rows(form->ListView3), (std::vector<std::vector<std::string>>{{"Pixel Piracy", "50% OFF", ""}}));
  EXPECT_EQ(Rows(form->ListView2), (std::vector<std::vector<std::string>>{{"Pixel Piracy", "alice"}}));
}

// Outside a run Escape stops nothing and is held like any key: typed ahead during a fetch, it
// cancels the prompt that a click before it opens.
TEST_F(InputDuringWaitsTest, EscapeOutsideARunIsHeldLikeAnyKey) {
  Serve({{"alice", {"Terraria"}}});
  ProfileUrl = u"http://site.test/id/earlier";
  site->whileHeld = [&](int) {
    input::Click(window(), MenuBarItem(form->N1));
    input::Type(window(), QStringLiteral("http://typed"));
    input::Key(window(), Qt::Key_Escape);
  };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return site->fetched().size() == 1 && Idle(); }));
  EXPECT_EQ(Utf8(ProfileUrl), Utf8(kDefaultProfileUrl));  // cancelled: the prompt's default
}

QAccessibleInterface* MenuBarItemFor(QWidget* menuBar, const QString& caption) {
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(menuBar);
  for (int i = 0; bar && i < bar->childCount(); ++i)
    if (bar->child(i)->text(QAccessible::Name) == caption) return bar->child(i);
  return nullptr;
}

// A screen reader's selection of another friend and its "press" on 搜索, during a fetch: each
// waits its turn, as a click would, and the bus is answered at once. After the fetch bob's
// coupons are fetched, then the search runs.
TEST_F(InputDuringWaitsTest, AScreenReadersRequestsDuringAFetchStartNothingInsideIt) {
  Serve({{"alice", {"Pixel Piracy"}}, {"bob", {"Terraria"}}, {"carol", {"Hollow Knight"}}});
  form->Sleep = [](int) { kelvaro::ui::Sleep(5); };
  Person person;
  bool selectionTaken = false;
  bool selectedDuringWait = true;
  int depthAfterPress = -1;
  size_t shownAfterPress = 99;
  site->whileHeld = [&](int n) {
    if (n != 0) return;
    selectionTaken = QAccessible::queryAccessibleInterface(form->ListView1)->tableInterface()->selectRow(1);
    selectedDuringWait = form->ListView1->Items()[1].Selected() || !form->ListView1->Items()[0].Selected();
    QAccessibleInterface* search = MenuBarItemFor(form->MainMenu1, QStringLiteral("搜索"));
    ASSERT_NE(search, nullptr);
    search->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    depthAfterPress = kelvaro::ui::Application::HandlerDepth();
    shownAfterPress = person.shown.size();
  };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return person.shown.size() == 3 && Idle(); }));
  QTest::qWait(50);
  EXPECT_EQ(depthAfterPress, 1);  // only the selection's handler, which waits for the site
  EXPECT_EQ(shownAfterPress, 0u);
  EXPECT_TRUE(selectionTaken);
  EXPECT_FALSE(selectedDuringWait);  // the list showed alice still
  EXPECT_EQ(site->fetched(), (std::vector<std::string>{"alice", "bob", "alice", "bob", "carol"}));
  EXPECT_TRUE(form->ListView1->Items()[2].Selected());  // the run's last friend
  EXPECT_EQ(form->ListView1->SelCount(), 1);
}

}  // namespace

namespace {

// Runs the program's message loop, as the program does, until the window closes; act runs once
// when ready holds. Gives whether the loop ended within a generous bound after act.
bool EndsAfter(const std::function<bool()>& ready, const std::function<void()>& act) {
  bool acted = false, bounded = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (acted || !ready()) return;
    acted = true;
    act();
  });
  poll.start(2);
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [&] {
    bounded = true;
    QCoreApplication::exit(0);
  });
  bound.start(20000);
  EXPECT_EQ(kelvaro::ui::Application::Run(), 0);
  return acted && !bounded;
}

// The menu or dialog open now, by object name, once it is on screen.
QString OpenNow() {
  for (QWidget* open : {QApplication::activePopupWidget(), QApplication::activeModalWidget()})
    if (open && open->isVisible() && open->windowHandle() && open->windowHandle()->isExposed()) return open->objectName();
  return {};
}

// What is open when the window manager's close request comes, and how the person opened it.
struct CloseWhile {
  const char* name;
  const char* open;  // the menu or dialog
  void (*openIt)(QWindow* window, QPoint keywordList, QPoint settings, QPoint search);
  bool answers = false;  // the person answers the search's messages
  friend void PrintTo(const CloseWhile& c, std::ostream* os) { *os << c.name; }
};

class CloseWhileOpenTest : public InputDuringWaitsTest, public testing::WithParamInterface<CloseWhile> {};

// The close box works whatever is open: the menu or dialog goes as by Escape, nothing it gave is
// used, nothing more is asked of the site, and the program's loop ends.
TEST_P(CloseWhileOpenTest, EndsTheProgramAtOnce) {
  const CloseWhile& c = GetParam();
  Serve({{"alice", {"Pixel Piracy"}}, {"bob", {"Terraria"}}});
  AddRow(form->ListView4, {u"Pixel Piracy"});
  ProfileUrl = u"http://site.test/id/before";
  bool once = false;
  form->Sleep = [&](int) {
    if (!once && c.answers) input::Click(window(), KeywordList(), Qt::RightButton);  // a menu at the pump
    once = true;
    kelvaro::ui::Sleep(5);
  };
  std::unique_ptr<Person> person;
  if (c.answers) person = std::make_unique<Person>();
  c.openIt(window(), KeywordList(), MenuBarItem(form->N1), MenuBarItem(form->N3));
  EXPECT_TRUE(EndsAfter([&] { return OpenNow() == QLatin1String(c.open); }, [&] { input::Close(window()); }));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(OpenNow(), QString());
  EXPECT_EQ(kelvaro::ui::Application::HandlerDepth(), 0);
  EXPECT_EQ(Utf8(ProfileUrl), "http://site.test/id/before");
  // The keyword command adds its row before it asks: the prompt's text does not reach it.
  for (int i = 0; i < form->ListView4->Items().Count(); ++i)
    EXPECT_EQ(Utf8(form->ListView4->Items()[i].Caption()), i == 0 ? "Pixel Piracy" : "");
  EXPECT_EQ(site->fetched().size(), c.answers ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    CloseBox, CloseWhileOpenTest,
    testing::Values(
        CloseWhile{"KeywordMenu", "PopupMenu2",
                   [](QWindow* w, QPoint keywords, QPoint, QPoint) { input::Click(w, keywords, Qt::RightButton); }},
        CloseWhile{"KeywordPrompt", "InputBox",
                   [](QWindow* w, QPoint keywords, QPoint, QPoint) {
                     input::Click(w, keywords, Qt::RightButton);
                     input::Key(w, Qt::Key_Down);
                     input::Key(w, Qt::Key_Return, QStringLiteral("\r"));
                   }},
        CloseWhile{"SettingsPrompt", "InputBox",
                   [](QWindow* w, QPoint, QPoint settings, QPoint) {
                     input::Click(w, settings);
                     input::Type(w, QStringLiteral("x"));
                   }},
        CloseWhile{"SearchMessage", "Message", [](QWindow* w, QPoint, QPoint, QPoint search) { input::Click(w, search); }},
        CloseWhile{"MenuAtThePump", "PopupMenu2",
                   [](QWindow* w, QPoint, QPoint, QPoint search) { input::Click(w, search); }, true}),
    [](const testing::TestParamInfo<CloseWhile>& info) { return std::string(info.param.name); });

// While the settings prompt is open, a screen reader's selection of a friend and its press on 搜索
// reach nothing behind the prompt; both are handled once it has closed, in the order they came:
// alice's coupons, then the search.
TEST_F(InputDuringWaitsTest, AScreenReadersRequestsWaitForAnOpenPrompt) {
  Serve({{"alice", {"Pixel Piracy"}}, {"bob", {"Terraria"}}});
  form->Sleep = [](int) { kelvaro::ui::Sleep(5); };
  std::vector<std::string> fetchedWhileOpen{"none"};
  int depthWhileOpen = -1;
  bool promptOnTop = false;
  bool selectionTaken = false;
  Person person([&](QWidget* prompt) {
    selectionTaken = QAccessible::queryAccessibleInterface(form->ListView1)->tableInterface()->selectRow(0);
    QAccessibleInterface* search = MenuBarItemFor(form->MainMenu1, QStringLiteral("搜索"));
    ASSERT_NE(search, nullptr);
    search->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(100);
    fetchedWhileOpen = site->fetched();
    depthWhileOpen = kelvaro::ui::Application::HandlerDepth();
    promptOnTop = QApplication::activeModalWidget() == prompt;
    input::Key(prompt->windowHandle(), Qt::Key_Escape);
  });
  input::Click(window(), MenuBarItem(form->N1));
  ASSERT_TRUE(Eventually([&] { return person.shown.size() == 4 && Idle(); })) << person.shown.size() << " " << site->fetched().size() << " depth " << kelvaro::ui::Application::HandlerDepth() << " waiting " << kelvaro::ui::HeldInputWaiting() << (QApplication::activeModalWidget() ? " modal" : "");
  QTest::qWait(50);
  EXPECT_TRUE(fetchedWhileOpen.empty());
  EXPECT_EQ(depthWhileOpen, 1);  // the settings command alone
  EXPECT_TRUE(promptOnTop);  // no message over it
  EXPECT_TRUE(selectionTaken);
  EXPECT_EQ(person.texts().back(), "共找到了0个结果");
  EXPECT_EQ(site->fetched(), (std::vector<std::string>{"alice", "alice", "bob"}));
  EXPECT_TRUE(form->ListView1->Items()[1].Selected());  // the run's last friend
  EXPECT_EQ(form->ListView1->SelCount(), 1);
}

// Alt, Right and Return typed while a friend's coupons are fetched: the menu bar opens for the
// keys, as Alt does at any other time, and Return on 搜索 starts the search after the fetch.
TEST_F(InputDuringWaitsTest, AltTypedDuringAFetchOpensTheMenuBar) {
  Serve({{"alice", {"Pixel Piracy"}}});
  form->Sleep = [](int) { kelvaro::ui::Sleep(5); };
  Person person;
  site->whileHeld = [&](int n) {
    if (n != 0) return;
    // As X brings a lone Alt: the press before the modifier is down, the release with it.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window(), QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window(), QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    input::Key(window(), Qt::Key_Right);
    input::Key(window(), Qt::Key_Return, QStringLiteral("\r"));
  };
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return RunEnded(person); }));
  EXPECT_EQ(person.texts().back(), "共找到了0个结果");
  EXPECT_EQ(site->fetched(), (std::vector<std::string>{"alice", "alice"}));
}

// The site fails while Down and Return wait behind the fetch: the error report stays open for
// the person to read, and only a key pressed after it appeared closes it. The held Down is gone.
TEST_F(InputDuringWaitsTest, TheErrorReportWaitsForInputMadeAfterIt) {
  Serve({{"broken", {}}, {"carol", {"Pixel Piracy"}}});
  site->whileHeld = [&](int n) {
    if (n != 0) return;
    input::Key(window(), Qt::Key_Down);
    input::Key(window(), Qt::Key_Return, QStringLiteral("\r"));
  };
  QString reported;
  bool openAfterHeld = false;
  QTimer reader;
  QObject::connect(&reader, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || box->objectName() != QLatin1String("ErrorReport") || !box->isVisible() || !reported.isEmpty()) return;
    reported = static_cast<QMessageBox*>(box)->text();
    QTest::qWait(100);  // the held keys have had their chance
    openAfterHeld = QApplication::activeModalWidget() == box;
    input::Key(box->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
  });
  reader.start(2);
  input::Click(window(), Row(form->ListView1, 0));
  ASSERT_TRUE(Eventually([&] { return !reported.isEmpty() && Idle(); }));
  QTest::qWait(50);
  EXPECT_TRUE(openAfterHeld);
  EXPECT_EQ(site->fetched(), (std::vector<std::string>{"broken"}));
  EXPECT_TRUE(form->ListView1->Items()[0].Selected());
}

}  // namespace
