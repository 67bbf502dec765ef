#include "app/toolkit/Waiting.h"

#include "app/toolkit/Application.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kelvaro::ui {
namespace {

// What a person does to the window: held back while a command waits.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

// Watches every event the window system hands to the program's windows. Input reaches a window
// first (Qt then routes it to the widget under the mouse or with the focus), so holding it there
// and handing it to the same window later routes it exactly as it would have been routed.
class InputHold : public QObject {
 public:
  static InputHold& Get() {
    static QPointer<InputHold> hold;
    if (!hold) {
      hold = new InputHold;
      hold->setParent(qApp);
      qApp->installEventFilter(hold);
    }
    return *hold;
  }

  int fetches = 0;
  int pauses = 0;
  std::vector<std::function<void()>> abandons;  // of the fetches waiting now, innermost last

  bool holds() const { return !held_.empty(); }

  void replay() {
    while (!held_.empty()) {
      Held next = std::move(held_.front());
      held_.pop_front();
      if (Application::Ending()) {
        held_.clear();
        return;
      }
      if (!next.target) continue;
      QEvent* const outer = replaying_;
      replaying_ = next.event.get();
      QCoreApplication::sendEvent(next.target, next.event.get());
      replaying_ = outer;
    }
  }

  void drop() { held_.clear(); }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!target->isWindowType() || event == replaying_) return false;
    if (fetches == 0 && pauses == 0) {
      if (held_.empty()) return false;
      // Input held earlier is being handed on; a dialog opened by it takes what comes now, as
      // it would have read it from the window system.
      if (QApplication::activeModalWidget()) return false;
    }
    if (event->type() == QEvent::Close) {
      if (fetches > 0) return false;  // goes through: the fetch is abandoned and the program ends
    } else if (!IsUserInput(event->type())) {
      return false;
    }
    held_.push_back({QPointer<QObject>(target), std::unique_ptr<QEvent>(event->clone())});
    return true;
  }

 private:
  struct Held {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
  };
  std::deque<Held> held_;
  QEvent* replaying_ = nullptr;
};

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

template <class Counter>
class Counted {
 public:
  explicit Counted(Counter& counter) : counter_(counter) { ++counter_; }
  ~Counted() { --counter_; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  Counter& counter_;
};

}  // namespace

void RunAside(const std::function<void()>& work, const std::function<void()>& abandon) {
  if (Application::Ending()) throw Abandoned();
  InputHold& hold = InputHold::Get();
  // What the command changed before the wait (the status text, a clicked row) is on screen
  // before the site is asked.
  if (QWidget* form = Application::MainForm(); form && form->isVisible()) form->repaint();

  Counted fetching(hold.fetches);
  hold.abandons.push_back(abandon);
  BusyCursor busy;
  std::exception_ptr failure;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  hold.abandons.pop_back();
  if (Application::Ending()) throw Abandoned();
  if (failure) std::rethrow_exception(failure);
}

bool Fetching() { return InputHold::Get().fetches > 0; }

void HoldInputFor(int milliseconds) {
  InputHold& hold = InputHold::Get();
  Counted pausing(hold.pauses);
  const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
  while (!deadline.hasExpired()) {
    QEventLoop loop;
    QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 0), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
  }
}

namespace detail {

void ReplayHeldInput() { InputHold::Get().replay(); }
void DropHeldInput() { InputHold::Get().drop(); }
bool HoldsInput() { return InputHold::Get().holds(); }

void AbandonFetch() {
  // Every fetch waiting now is abandoned: one may wait inside a command run at the pump.
  for (const auto& abandon : InputHold::Get().abandons)
    if (abandon) abandon();
}

}  // namespace detail

}  // namespace kelvaro::ui
