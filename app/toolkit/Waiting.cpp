// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/Waiting.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/HeldInput.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace kelvaro::ui {
namespace {

// A wait in progress, with the way to end it early.
class WaitScope;
std::vector<WaitScope*> g_waits;

class WaitScope {
 public:
  explicit WaitScope(std::function<void()> cancel) : cancel_(std::move(cancel)) { g_waits.push_back(this); }
  ~WaitScope() { std::erase(g_waits, this); }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

  void cancel() const {
    if (cancel_) cancel_();
  }
  void stop() {
    stopped_ = true;
    cancel();
  }
  bool stopped() const { return stopped_; }

 private:
  const std::function<void()> cancel_;
  bool stopped_ = false;
};

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The threads fetches run on. A fetch's thread stays for the next one, so a search run of many
// friends starts no thread per friend; waits never nest, so its fetches share a thread or two.
QThreadPool& AsideThreads() {
  static QPointer<QThreadPool> pool;
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(64);
  }
  return *pool;
}

}  // namespace

void RunAside(const std::function<void()>& work, const std::function<void()>& cancel) {
  if (Application::Ending()) throw Abandoned();
  InputHold hold;
  WaitScope scope(cancel);
  BusyCursor busy;
  std::exception_ptr failure;
  QEventLoop loop;
  // The window paints what the command changed before the wait (the status text, a clicked
  // row) from this loop, while the site is being asked. The semaphore is shared, so the
  // worker's last touch of it may come after this frame has moved on.
  const auto done = std::make_shared<QSemaphore>();
  if (!AsideThreads().tryStart([&, done] {
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        done->release();
      }))
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  loop.exec();
  done->acquire();  // work and its last touch of this frame are over
  if (Application::Ending()) throw Abandoned();
  if (scope.stopped()) throw Stopped();
  if (failure) std::rethrow_exception(failure);
}

void Pause(int milliseconds) {
  if (Application::Ending()) throw Abandoned();
  InputHold hold;
  QEventLoop loop;
  WaitScope scope([&loop] { loop.quit(); });
  // A timer may fire a little early; the pause lasts at least its time.
  const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  while (!deadline.hasExpired() && !Application::Ending() && !scope.stopped()) {
    timer.start(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
    loop.exec();
  }
  if (Application::Ending()) throw Abandoned();
  if (scope.stopped()) throw Stopped();
}

bool Waiting() { return !g_waits.empty(); }

void StopWaits() {
  const std::vector<WaitScope*> now = g_waits;  // a stop may end its wait at once
  for (WaitScope* wait : now) wait->stop();
}

namespace detail {

void CancelWaits() {
  const std::vector<WaitScope*> now = g_waits;  // a cancel may end its wait at once
  for (const WaitScope* wait : now) wait->cancel();
}

}  // namespace detail

}  // namespace kelvaro::ui
