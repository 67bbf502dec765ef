// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How often the lists paint: a refresh paints the friend list's new rows once, and a search
// paints the coupon and result lists at most once per friend.
#include "Commands.h"

#include "tools/httpd/Server.h"

#include <QEvent>
#include <QScrollBar>
#include <atomic>
#include <chrono>
#include <thread>

using namespace commands_test;
using kelvaro::FromUtf8;

namespace {

// Counts a widget's paints.
class Paints : public QObject {
 public:
  explicit Paints(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~Paints() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }

 private:
  QPointer<QWidget> widget_;
};

// Counts a widget's paints, each with the number of rows its list showed.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(kelvaro::ui::ListView* list) : list_(list) {
    list->viewport()->installEventFilter(this);
  }
  ~PaintCounter() override {
    if (list_) list_->viewport()->removeEventFilter(this);
  }
  std::vector<int> paints;  // the rows shown at each paint
  int PaintsShowing(int rows) const {
    return static_cast<int>(std::count(paints.begin(), paints.end(), rows));
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) paints.push_back(list_->model()->rowCount());
    return false;
  }

 private:
  QPointer<kelvaro::ui::ListView> list_;
};

// The window's event loop runs until nothing is left to paint.
void Settle() {
  for (int i = 0; i < 10; ++i) QTest::qWait(20);
}

class ListPaintsTest : public CommandsTest {
 protected:
  void Serve(int friends, int games) {
    std::vector<PageFriend> page;
    std::vector<std::string> coupons;
    for (int g = 0; g < games; ++g) coupons.push_back("Game " + std::to_string(g));
    inventory_ = Inventory(coupons);
    if (!server_)
      server_ = std::make_unique<kelvaro::httpd::Server>([this](const kelvaro::httpd::Request& r) {
        if (r.target != "/id/me/friends/") return kelvaro::httpd::Ok(inventory_);
        // Held until the window has painted the emptied list, however slow the machine.
        for (int i = 0; i < 10000 && holdUntilEmptyPaint_ && !emptyPainted_; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return kelvaro::httpd::Ok(friendPage_);
      });
    for (int i = 0; i < friends; ++i)
      page.push_back({"friend " + std::to_string(i),
                      server_->base() + "/profiles/" + std::to_string(76561198000000000 + i)});
    friendPage_ = FriendPage(page);
    ProfileUrl = FromUtf8(server_->base() + "/id/me");
  }

  std::string friendPage_, inventory_;
  std::atomic<bool> holdUntilEmptyPaint_{false};
  std::atomic<bool> emptyPainted_{false};
  std::unique_ptr<kelvaro::httpd::Server> server_;
};

TEST_F(ListPaintsTest, ARefreshPaintsTheNewFriendRowsOnce) {
  // Many more rows than the list shows, and a count of its own each round, so the paints of
  // the earlier rows (the menu's opening and closing) are not counted.
  for (const int friends : {500, 501, 502}) {
    Serve(friends, 0);
    Settle();
    PaintCounter counter(form->ListView1);
    ChooseFromContextMenu(form->ListView1, form->PopupMenu1, form->N2);
    Settle();
    ASSERT_EQ(form->ListView1->Items().Count(), friends);
    EXPECT_EQ(counter.PaintsShowing(friends), 1) << friends << " friends";
  }
}

TEST_F(ListPaintsTest, ARefreshPaintsTheScrollBarsOnlyAsTheyChange) {
  // The list empties while the page is fetched (the page is held until the empty list has been
  // painted), which hides the vertical scroll bar and widens the horizontal one; the new rows
  // show the one and narrow the other again. Each is painted for its own changes only, not
  // again for every layout of the rows.
  Serve(500, 0);
  ChooseFromContextMenu(form->ListView1, form->PopupMenu1, form->N2);
  Settle();
  ASSERT_TRUE(form->ListView1->verticalScrollBar()->isVisible());
  PaintCounter rows(form->ListView1);
  class EmptyPaint : public QObject {
   public:
    EmptyPaint(kelvaro::ui::ListView* list, std::atomic<bool>& seen) : list_(list), seen_(seen) {
      list->viewport()->installEventFilter(this);
    }
    ~EmptyPaint() override { list_->viewport()->removeEventFilter(this); }

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && list_->model()->rowCount() == 0) seen_ = true;
      return false;
    }

   private:
    kelvaro::ui::ListView* list_;
    std::atomic<bool>& seen_;
  } emptyPaint(form->ListView1, emptyPainted_);
  holdUntilEmptyPaint_ = true;
  Paints vertical(form->ListView1->verticalScrollBar());
  Paints horizontal(form->ListView1->horizontalScrollBar());
  ChooseFromContextMenu(form->ListView1, form->PopupMenu1, form->N2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows.PaintsShowing(500) > 0; }, 20000));
  Settle();
  ASSERT_TRUE(emptyPainted_);
  ASSERT_EQ(form->ListView1->Items().Count(), 500);
  EXPECT_EQ(vertical.count, 1);
  EXPECT_LE(horizontal.count, 2);
}

TEST_F(ListPaintsTest, ASearchPaintsTheCouponAndResultListsAtMostOncePerFriend) {
  constexpr int kFriends = 40;
  Serve(kFriends, 30);
  ChooseFromContextMenu(form->ListView1, form->PopupMenu1, form->N2);
  AddRow(form->ListView4, {u"Game 1"});
  AddRow(form->ListView4, {u"Game 2"});
  form->Sleep = [](int) {};
  Settle();

  PaintCounter coupons(form->ListView3);
  PaintCounter results(form->ListView2);
  Person person;
  ChooseFromMenuBar(form->N3);
  Settle();
  ASSERT_EQ(person.shown.size(), 3u);
  // Game 1, Game 10-19 and Game 2, Game 20-29 for every friend.
  EXPECT_EQ(form->ListView2->Items().Count(), kFriends * 22);
  // Each friend's lists are laid out and painted at most once, and only once a frame while the
  // run goes on: with the messages before and after it, a few paints more than friends at most.
  EXPECT_LE(static_cast<int>(coupons.paints.size()), kFriends + 4);
  EXPECT_LE(static_cast<int>(results.paints.size()), kFriends + 4);
  EXPECT_EQ(results.PaintsShowing(kFriends * 22), 1);
}

}  // namespace
