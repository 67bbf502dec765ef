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
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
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

// Handing a fetch to another thread and its end back wakes a sleeping thread each way, and on a
// virtual machine each wake-up costs tens of microseconds: a search run over a nearby site
// spent more on them than on its fetches. So each side first waits a short while without
// sleeping: the window's thread for the end of the work it handed over, the thread that ran it
// for the next work. A fetch that takes longer is waited for from the event loop as before,
// and a thread with nothing more to do goes back to sleep. The waiting side yields its processor
// at every turn, so on a busy machine it does not keep the other thread from running; with one
// processor nothing spins.
constexpr auto kEndSpin = std::chrono::microseconds(200);
constexpr auto kNextSpin = std::chrono::microseconds(500);

bool MaySpin() {
  static const bool several = QThread::idealThreadCount() > 1;
  return several;
}

// Spins until ready() or the time is up; gives ready().
template <class Ready>
bool SpinFor(std::chrono::microseconds time, Ready ready) {
  if (!MaySpin()) return ready();
  const auto end = std::chrono::steady_clock::now() + time;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return ready();
    QThread::yieldCurrentThread();  // a busy machine may run the other thread on this processor
  }
  return true;
}

// A thread of the pool that has run a work and stays a while for the next one, so it is handed
// over without waking a thread.
class Lingerer {
 public:
  // Hands work to the thread that lingers, if one does.
  bool take(std::function<void()>& work) {
    int expected = kWaiting;
    if (!state_.compare_exchange_strong(expected, kClaimed)) return false;
    next_ = std::move(work);
    handed_.store(true, std::memory_order_release);
    return true;
  }

  // Runs work on the pool's thread, then the works handed over while it lingers. One thread
  // lingers at a time; another returns to the pool at once.
  void run(std::function<void()> work) {
    for (;;) {
      work();
      work = nullptr;
      if (lingering_.exchange(true)) return;
      state_.store(kWaiting);
      SpinFor(kNextSpin, [this] { return state_.load(std::memory_order_relaxed) == kClaimed; });
      int expected = kWaiting;
      if (state_.compare_exchange_strong(expected, kIdle)) {
        lingering_.store(false);
        return;  // nothing came: back to the pool
      }
      // Claimed: the work follows at once.
      while (!handed_.load(std::memory_order_acquire)) QThread::yieldCurrentThread();
      handed_.store(false, std::memory_order_relaxed);
      work = std::move(next_);
      state_.store(kIdle);
      lingering_.store(false);
    }
  }

 private:
  enum : int { kIdle, kWaiting, kClaimed };
  std::atomic<int> state_{kIdle};
  std::atomic<bool> lingering_{false};
  std::atomic<bool> handed_{false};
  std::function<void()> next_;
};

Lingerer g_lingerer;

// Runs work on a thread of the pool; false when none is free.
bool StartAside(std::function<void()> work) {
  if (g_lingerer.take(work)) return true;
  return AsideThreads().tryStart([work = std::move(work)]() mutable { g_lingerer.run(std::move(work)); });
}

// The end of a work handed to another thread, as both threads see it.
struct AsideEnd {
  enum : int { kRunning, kLoopWaits, kDone };
  std::atomic<int> state{kRunning};
  QSemaphore touched;  // released when the work's thread no longer touches the waiting frame
};

}  // namespace

void RunAside(const std::function<void()>& work, const std::function<void()>& cancel) {
  if (Application::Ending()) throw Abandoned();
  InputHold hold;
  WaitScope scope(cancel);
  BusyCursor busy;
  std::exception_ptr failure;
  QEventLoop loop;
  // The window paints what the command changed before the wait (the status text, a clicked
  // row) from this loop, while the site is being asked. The end is shared, so the worker's last
  // touch of it may come after this frame has moved on.
  const auto end = std::make_shared<AsideEnd>();
  if (!StartAside([&, end] {
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        if (end->state.exchange(AsideEnd::kDone) == AsideEnd::kLoopWaits)
          QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        end->touched.release();
      }))
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  // A quick fetch has ended before the loop would have run; a slower one ends it.
  int running = AsideEnd::kRunning;
  if (!SpinFor(kEndSpin, [&] { return end->touched.available() > 0; }) &&
      end->state.compare_exchange_strong(running, AsideEnd::kLoopWaits))
    loop.exec();
  end->touched.acquire();  // work and its last touch of this frame are over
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
