// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting with the window alive: input during a wait is handled after the command, in order; a
// close during a fetch abandons it; a failure of the fetch reaches the error report as before.
// Input is handed to Qt as the window system hands it, so it meets the hold.
#include "app/TForm1.h"
#include "app/toolkit/Application.h"
#include "app/toolkit/HeldInput.h"
#include "app/toolkit/Waiting.h"
#include "Drive.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using kelvaro::ui::Application;
using kelvaro::ui::CallHandler;
using kelvaro::ui::RunAside;
using namespace testing_drive;

namespace {

// A fetch that waits until the test lets it go, or until it is abandoned.
class HeldFetch {
 public:
  void work() {
    std::unique_lock lock(mutex_);
    started_ = true;
    changed_.wait(lock, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void abandon() {
    abandoned = true;
    release();
  }
  bool started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::atomic<bool> abandoned{false};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false, released_ = false;
};

// Runs act on the user-interface thread once the fetch has started, from the waiting loop.
void WhileWaiting(HeldFetch& fetch, std::function<void()> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, &fetch, act] {
    if (!fetch.started()) return;
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start(2);
}

class WaitingTest : public testing::Test {
 protected:
  void SetUp() override {
    Application::SetTitle(u"Kelvaro");
    form = new TForm1;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    field = new QLineEdit(page);
    button = new QPushButton(QStringLiteral("Go"), page);
    button->setFocusPolicy(Qt::NoFocus);  // keys keep going to the field
    layout->addWidget(field);
    layout->addWidget(button);
    form->setCentralWidget(page);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    field->setFocus();
    QObject::connect(field, &QLineEdit::textChanged, [this](const QString& t) { seen << "text " + t; });
    QObject::connect(button, &QPushButton::clicked, [this] { seen << QStringLiteral("click"); });
  }
  void TearDown() override { delete form; }

  QPoint ButtonCenter() const { return button->mapTo(form, button->rect().center()); }

  TForm1* form = nullptr;
  QLineEdit* field = nullptr;
  QPushButton* button = nullptr;
  QStringList seen;
};

// The held input rests on this Qt's private records and on being its one event handler.
TEST_F(WaitingTest, HeldInputIsInstalledOnTheQtItWasBuiltFor) {
  const kelvaro::ui::HeldInputCheck check = kelvaro::ui::CheckHeldInput();
  EXPECT_TRUE(check.ok) << check.why;
}

TEST_F(WaitingTest, InputDuringAFetchIsHandledAfterTheCommandInItsOrder) {
  HeldFetch fetch;
  QStringList duringWait;
  bool busyDuringWait = false;
  WhileWaiting(fetch, [&] {
    QWindow* window = form->windowHandle();
    system_input::Key(window, Qt::Key_A, QStringLiteral("a"));
    system_input::Click(window, ButtonCenter());
    system_input::Key(window, Qt::Key_B, QStringLiteral("b"));
    QTest::qWait(20);  // the window's loop runs and takes them
    duringWait = seen;
    busyDuringWait = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    fetch.release();
  });
  QStringList afterCommand;
  CallHandler([&] {
    RunAside([&] { fetch.work(); }, [&] { fetch.abandon(); });
    afterCommand = seen;
  });

  EXPECT_TRUE(duringWait.isEmpty()) << duringWait.join(", ").toStdString();
  EXPECT_TRUE(afterCommand.isEmpty()) << afterCommand.join(", ").toStdString();
  EXPECT_TRUE(busyDuringWait);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen, (QStringList{"text a", "click", "text ab"}));
  EXPECT_FALSE(fetch.abandoned);
}

TEST_F(WaitingTest, InputDuringAPauseWaitsForThePump) {
  QStringList duringPause, afterPump;
  QTimer::singleShot(5, [&] { system_input::Key(form->windowHandle(), Qt::Key_X, QStringLiteral("x")); });
  CallHandler([&] {
    kelvaro::ui::Sleep(50);
    duringPause = seen;
    kelvaro::ui::ProcessMessages();
    afterPump = seen;
  });
  EXPECT_TRUE(duringPause.isEmpty());
  EXPECT_EQ(afterPump, QStringList{"text x"});
}

TEST_F(WaitingTest, CloseDuringAFetchAbandonsItAndEndsWithoutAReport) {
  HeldFetch fetch;
  WhileWaiting(fetch, [&] { system_input::Close(form->windowHandle()); });  // the close box
  bool afterFetch = false;
  CallHandler([&] {
    RunAside([&] { fetch.work(); }, [&] { fetch.abandon(); });
    afterFetch = true;  // never: the command ends at the abandoned fetch
  });
  EXPECT_TRUE(fetch.abandoned);
  EXPECT_FALSE(afterFetch);
  EXPECT_TRUE(Application::Ending());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Once the window is closing no further fetch is made.
  bool fetchedAgain = false;
  EXPECT_THROW(RunAside([&] { fetchedAgain = true; }, {}), kelvaro::ui::Abandoned);
  EXPECT_FALSE(fetchedAgain);
}

TEST_F(WaitingTest, AFailedFetchReachesTheErrorReport) {
  std::string reported;
  WhenModalOpens([&](QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) reported = box->text().toStdString();
    QTest::keyClick(KeyTarget(dialog), Qt::Key_Return);
  });
  CallHandler([&] {
    RunAside([] { throw std::runtime_error("Socket Error # 10061\r\nConnection refused."); }, {});
  });
  EXPECT_EQ(reported, "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(Application::Ending());
}

// While a command runs the window paints at most once a frame, so a change made just after a
// paint waits for the frame's end. It must still reach the screen: during the command's next
// wait, and once the command has returned.
TEST_F(WaitingTest, AChangeMadeRightAfterAPaintStillReachesTheScreen) {
  auto* label = new QLabel(QStringLiteral("start"), form->centralWidget());
  form->centralWidget()->layout()->addWidget(label);
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible(); }));
  QStringList painted;
  class PaintLog : public QObject {
   public:
    PaintLog(QLabel* l, QStringList* log) : label_(l), log_(log) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) *log_ << label_->text();
      return false;
    }
    QLabel* label_;
    QStringList* log_;
  } log(label, &painted);
  label->installEventFilter(&log);

  QString lastDuringPause;
  CallHandler([&] {
    label->setText(QStringLiteral("one"));
    kelvaro::ui::ProcessMessages();
    label->setText(QStringLiteral("two"));
    kelvaro::ui::ProcessMessages();
    kelvaro::ui::Sleep(200);
    lastDuringPause = painted.isEmpty() ? QString() : painted.last();
    label->setText(QStringLiteral("three"));
    kelvaro::ui::ProcessMessages();
    label->setText(QStringLiteral("four"));
  });
  EXPECT_EQ(lastDuringPause, QStringLiteral("two"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty() && painted.last() == QStringLiteral("four"); }))
      << painted.join(", ").toStdString();
  label->removeEventFilter(&log);
}

}  // namespace
