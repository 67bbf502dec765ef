// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/HeldInput.h"

#include "app/toolkit/Application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <qpa/qwindowsysteminterface_p.h>

namespace kelvaro::ui {
namespace {

using Wsi = QWindowSystemInterfacePrivate;
using WsiEvent = Wsi::WindowSystemEvent;

// A copy of one of the window system's input records, or nothing for a kind that is not held.
// The pointer entering and leaving windows is held too: a menu opened by a held click must read
// the keys typed after the click before it hears of the pointer over it.
// The records are plain values; Qt deletes its own once it has handed it on.
std::unique_ptr<WsiEvent> CopyOfInput(const WsiEvent& e) {
  switch (e.type) {
    case Wsi::Mouse: return std::make_unique<Wsi::MouseEvent>(static_cast<const Wsi::MouseEvent&>(e));
    case Wsi::Wheel: return std::make_unique<Wsi::WheelEvent>(static_cast<const Wsi::WheelEvent&>(e));
    case Wsi::Key: return std::make_unique<Wsi::KeyEvent>(static_cast<const Wsi::KeyEvent&>(e));
    case Wsi::Touch: return std::make_unique<Wsi::TouchEvent>(static_cast<const Wsi::TouchEvent&>(e));
    case Wsi::Tablet: return std::make_unique<Wsi::TabletEvent>(static_cast<const Wsi::TabletEvent&>(e));
    case Wsi::Enter: return std::make_unique<Wsi::EnterEvent>(static_cast<const Wsi::EnterEvent&>(e));
    case Wsi::Leave: return std::make_unique<Wsi::LeaveEvent>(static_cast<const Wsi::LeaveEvent&>(e));
    case Wsi::ContextMenu:
      return std::make_unique<Wsi::ContextMenuEvent>(static_cast<const Wsi::ContextMenuEvent&>(e));
#ifndef QT_NO_GESTURES
    case Wsi::Gesture: return std::make_unique<Wsi::GestureEvent>(static_cast<const Wsi::GestureEvent&>(e));
#endif
    default: return nullptr;  // the close request among them: it always goes through
  }
}

bool IsPointerCrossing(const WsiEvent& e) { return e.type == Wsi::Enter || e.type == Wsi::Leave; }

// Qt asking, while it hands on a key, whether a shortcut takes it: an answer it waits for, not input.
bool IsShortcutQuery(const WsiEvent& e) {
  return e.type == Wsi::Key && static_cast<const Wsi::KeyEvent&>(e).keyType == QEvent::ShortcutOverride;
}

// The window system's close request for the main window while a dialog of ours is open. Qt
// drops a close request for a window that a modal dialog blocks; the main window is closed as
// its close box asks, which ends what is open (Application::MayClose).
bool ClosedBehindADialog(const WsiEvent& e) {
  QWidget* form = Application::MainForm();
  const QWindow* window = static_cast<const Wsi::CloseEvent&>(e).window.data();
  QWindow* modal = QGuiApplication::modalWindow();
  if (!form || !window || window != form->windowHandle() || !modal || modal == window) return false;
  form->close();
  return true;
}

// The menu or dialog open now, if any.
QWindow* OpenNow() {
  for (QWidget* open : {QApplication::activePopupWidget(), QApplication::activeModalWidget()})
    if (open && open->windowHandle()) return open->windowHandle();
  return nullptr;
}

// Where a key goes when it is handed on: the menu or dialog open now, else the active window.
// The window system named the window that was active when the key was pressed; a prompt opened
// by an earlier click has taken its place since.
QWindow* KeyTargetNow(QWindow* original) {
  if (QWindow* open = OpenNow()) return open;
  if (QWindow* active = QGuiApplication::focusWindow()) return active;
  return original;
}

// Calls then once window is on screen (its Expose), has closed, or has been waited for long
// enough: a window system that never says so still gets its input.
class ShowWait final : public QObject {
 public:
  ShowWait(QWindow* window, std::function<void()> then) : then_(std::move(then)) {
    window->installEventFilter(this);
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
      if (!visible) done();
    });
    connect(window, &QObject::destroyed, this, &ShowWait::done);
    QTimer::singleShot(kLongest, this, &ShowWait::done);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) done();
    return false;
  }

 private:
  static constexpr int kLongest = 500;  // ms

  void done() {
    if (!then_) return;
    std::exchange(then_, nullptr)();
    deleteLater();
  }

  std::function<void()> then_;
};

struct Watcher {
  QPointer<QObject> context;
  std::function<void(bool)> changed;
};

class Queue final : public QWindowSystemEventHandler {
 public:
  static Queue& Get() {
    static Queue* queue = [] {
      auto* q = new Queue;  // lives as long as the process: Qt keeps a pointer to it
      QWindowSystemInterfacePrivate::installWindowSystemEventHandler(q);
      return q;
    }();
    return *queue;
  }

  // Qt keeps the first handler installed and ignores any later one without a word.
  bool installed() const { return Wsi::eventHandler == this; }

  int holds = 0;
  int dialogs = 0;     // dialogs of ours open now
  int delivering = 0;  // items being handed on now, nested ones included
  int asides = 0;      // HeldInputAside scopes alive
  std::vector<Watcher> watchers;
  std::vector<int> unheldKeys;  // one entry per UnheldKey alive
  QPointer<QWidget> dropUntilShown;  // an error report not yet on screen

  // The main window takes no input from anyone now.
  bool blocked() const { return holds > 0 || dialogs > 0; }

  bool waiting() const { return !items_.empty() || !aside_.empty(); }
  // Held input that a command can come from (not the pointer entering or leaving a window).
  bool commandsWaiting() const { return commands_ > 0; }

  void add(std::function<void()> call) {
    items_.emplace_back(std::move(call));
    ++commands_;
    schedule();
  }

  void drop() {
    items_.clear();
    commands_ = 0;
    aside_.clear();
    asideCommands_ = 0;
  }

  // The queue so far goes aside; new input is handed to Qt as it comes.
  void setAside() {
    for (Item& item : items_) aside_.push_back(std::move(item));
    items_.clear();
    asideCommands_ += commands_;
    commands_ = 0;
  }

  // What went aside comes back ahead of what came meanwhile: it is older.
  void bringBack() {
    for (; !aside_.empty(); aside_.pop_back()) items_.push_front(std::move(aside_.back()));
    commands_ += asideCommands_;
    asideCommands_ = 0;
    schedule();
  }

  // From the event loop: the first item, then the next from the next pass of whatever loop runs
  // by then (a dialog the first one opened reads the rest as its own input).
  void schedule() {
    if (scheduled_ || holds > 0 || items_.empty() || callWaitsForDialog()) return;
    scheduled_ = true;
    QTimer::singleShot(0, qApp, [this] {
      scheduled_ = false;
      if (holds > 0 || items_.empty() || callWaitsForDialog()) return;  // after this wait; or the pump took them
      if (Application::Ending()) return drop();
      // A menu or dialog that the last event opened reads the rest once it is on screen, as
      // its own input: what the window system tells it on showing (the pointer entering it)
      // comes first.
      if (QWindow* opened = OpenNow(); opened && !opened->isExposed() && opened != waitedForShow_) {
        waitedForShow_ = opened;
        scheduled_ = true;
        new ShowWait(opened, [this] {
          scheduled_ = false;
          schedule();
        });
        return;
      }
      waitedForShow_ = nullptr;
      deliverOne();
    });
  }

  void deliverAll() {
    while (holds == 0 && !items_.empty() && !callWaitsForDialog() && !Application::Ending()) deliverOne();
    if (Application::Ending()) drop();
  }

  void notify(bool holding) {
    std::vector<Watcher> now = watchers;  // a watcher may add or remove others
    for (const Watcher& w : now)
      if (w.context) w.changed(holding);
    std::erase_if(watchers, [](const Watcher& w) { return !w.context; });
  }

  bool sendEvent(WsiEvent* e) override {
    if (e->type == Wsi::Close && ClosedBehindADialog(*e)) return true;
    if (!(e->type & Wsi::UserInputEvent) || IsShortcutQuery(*e)) return QWindowSystemEventHandler::sendEvent(e);
    if (dropUntilShown) {
      const QWindow* report = dropUntilShown->windowHandle();
      if (report && report->isExposed()) dropUntilShown = nullptr;
      else if (!IsPointerCrossing(*e) && CopyOfInput(*e)) return true;
    }
    if (e->type == Wsi::Key && isUnheld(*static_cast<const Wsi::KeyEvent*>(e)))
      return QWindowSystemEventHandler::sendEvent(e);
    // Held while a command waits, and behind input held earlier so the order stays; but not
    // behind handler calls that wait for a dialog to close: the input is the dialog's.
    if (holds > 0 || (!items_.empty() && !callWaitsForDialog())) {
      if (std::unique_ptr<WsiEvent> copy = CopyOfInput(*e)) {
        if (!IsPointerCrossing(*copy)) ++commands_;
        items_.emplace_back(std::move(copy));
        schedule();
        return true;
      }
    }
    return QWindowSystemEventHandler::sendEvent(e);
  }

 private:
  using Item = std::variant<std::unique_ptr<WsiEvent>, std::function<void()>>;

  // A handler call waits for an open dialog to close; held input before it has gone into the
  // dialog, what came after it waits with it.
  bool callWaitsForDialog() const {
    return dialogs > 0 && !items_.empty() && std::holds_alternative<std::function<void()>>(items_.front());
  }

  void deliverOne() {
    Item item = std::move(items_.front());
    items_.pop_front();
    if (auto* e = std::get_if<std::unique_ptr<WsiEvent>>(&item); !e || !IsPointerCrossing(**e)) --commands_;
    schedule();  // before this one runs: a dialog or menu it opens takes the next
    ++delivering;
    struct Done {
      int& n;
      ~Done() { --n; }
    } done{delivering};
    if (auto* call = std::get_if<std::function<void()>>(&item)) {
      (*call)();
      return;
    }
    WsiEvent* e = std::get<std::unique_ptr<WsiEvent>>(item).get();
    if (e->type == Wsi::Key) return deliverKey(*static_cast<Wsi::KeyEvent*>(e));
    QWindowSystemEventHandler::sendEvent(e);  // Qt's own handling, as if it came now
  }

  // A key goes to the window that takes keys now: first to Qt's shortcut map, as a key that
  // comes now does (the menu bar's lone Alt among its users), then to the window. The record's
  // modifiers are the window system's, from before the key (Qt's key event turns them into
  // those after it). The key goes to the window as sent, not as it came from the window system:
  // Qt would let the accessibility bridge keep such a key once more, for a round trip to the
  // screen reader, and hand it on later to the window it was meant for then, a menu that has
  // closed meanwhile.
  static void deliverKey(const Wsi::KeyEvent& key) {
    QWindow* target = KeyTargetNow(key.window);
    if (!target) return;
    if (key.keyType == QEvent::KeyPress &&
        QWindowSystemInterface::handleShortcutEvent(target, key.timestamp, key.key, key.modifiers, key.nativeScanCode,
                                                    key.nativeVirtualKey, key.nativeModifiers, key.unicode,
                                                    key.repeat, key.repeatCount))
      return;
    QKeyEvent event(key.keyType, key.key, key.modifiers, key.nativeScanCode, key.nativeVirtualKey,
                    key.nativeModifiers, key.unicode, key.repeat, key.repeatCount, key.device);
    event.setTimestamp(key.timestamp);
    QCoreApplication::sendEvent(target, &event);
  }

  bool isUnheld(const Wsi::KeyEvent& key) const {
    return (key.modifiers & ~Qt::KeypadModifier) == Qt::NoModifier &&
           std::find(unheldKeys.begin(), unheldKeys.end(), key.key) != unheldKeys.end();
  }

  std::deque<Item> items_;
  int commands_ = 0;  // items that are not the pointer entering or leaving a window
  std::deque<Item> aside_;  // held input that HeldInputAside keeps back, oldest first
  int asideCommands_ = 0;
  bool scheduled_ = false;
  QPointer<QWindow> waitedForShow_;  // takes the next item, on screen or not
};

}  // namespace

HeldInputCheck CheckHeldInput() {
  // The input records are copied field by field as this Qt lays them out; another Qt release
  // may lay them out differently.
  if (std::strcmp(qVersion(), QT_VERSION_STR) != 0)
    return {false, "Qt " QT_VERSION_STR " is needed, Qt " + std::string(qVersion()) + " is loaded"};
  if (!Queue::Get().installed()) return {false, "another window-system event handler is installed"};
  return {true, {}};
}

namespace {

// A hold or a dialog begins or ends; the watchers hear when the main window begins and stops
// taking no input.
void Block(Queue& q, int& count) {
  const bool was = q.blocked();
  ++count;
  if (!was) q.notify(true);
}

void Unblock(Queue& q, int& count) {
  --count;
  if (!q.blocked()) q.notify(false);
  q.schedule();
}

}  // namespace

InputHold::InputHold() { Block(Queue::Get(), Queue::Get().holds); }
InputHold::~InputHold() { Unblock(Queue::Get(), Queue::Get().holds); }
DialogOpen::DialogOpen() { Block(Queue::Get(), Queue::Get().dialogs); }
DialogOpen::~DialogOpen() { Unblock(Queue::Get(), Queue::Get().dialogs); }

UnheldKey::UnheldKey(int key) : key_(key) { Queue::Get().unheldKeys.push_back(key); }

UnheldKey::~UnheldKey() {
  std::vector<int>& keys = Queue::Get().unheldKeys;
  keys.erase(std::find(keys.begin(), keys.end(), key_));
}

HeldInputAside::HeldInputAside() {
  Queue& q = Queue::Get();
  if (q.asides++ == 0) q.setAside();
}

HeldInputAside::~HeldInputAside() {
  Queue& q = Queue::Get();
  if (--q.asides == 0) q.bringBack();
}

bool MustQueueCall() {
  const Queue& q = Queue::Get();
  return q.blocked() || (q.commandsWaiting() && q.delivering == 0);
}

void QueueCall(std::function<void()> call) { Queue::Get().add(std::move(call)); }

void DeliverHeldInput() { Queue::Get().deliverAll(); }
void DropHeldInput() { Queue::Get().drop(); }
void DropInputUntilShown(QWidget* report) { Queue::Get().dropUntilShown = report; }
bool HeldInputWaiting() { return Queue::Get().waiting(); }

namespace {

// Selections asked for while the main window takes no input wait in the queue. The program's own
// selections (keeping it while rows go, putting it on the friend searched) are made from a
// command, never inside a wait or under a dialog, and go through at once.
class SelectionInTurn final : public QItemSelectionModel {
 public:
  explicit SelectionInTurn(QAbstractItemView* list)
      : QItemSelectionModel(list->model(), list), oneRow_(list->selectionMode() == QAbstractItemView::SingleSelection) {}

  using QItemSelectionModel::select;
  void select(const QModelIndex& index, SelectionFlags command) override { select(QItemSelection(index, index), command); }
  void select(const QItemSelection& selection, SelectionFlags command) override {
    const Queue& q = Queue::Get();
    const bool now = !q.blocked() && !(q.commandsWaiting() && q.delivering == 0 && Application::HandlerDepth() == 0);
    if (now) return QItemSelectionModel::select(selection, command);
    // Rows are kept as persistent indexes: rows added or removed meanwhile move them along.
    std::vector<std::pair<QPersistentModelIndex, QPersistentModelIndex>> ranges;
    for (const QItemSelectionRange& range : selection) ranges.emplace_back(range.topLeft(), range.bottomRight());
    // A list of one selected row: the new row replaces the selection then.
    if (oneRow_ && (command & Select)) command |= Clear;
    QueueCall([self = QPointer<SelectionInTurn>(this), ranges = std::move(ranges), command] {
      if (!self) return;
      QItemSelection rows;
      for (const auto& [topLeft, bottomRight] : ranges)
        if (topLeft.isValid() && bottomRight.isValid()) rows.select(topLeft, bottomRight);
      self->select(rows, command);
    });
  }

 private:
  const bool oneRow_;
};

}  // namespace

void SelectInTurn(QAbstractItemView* list) {
  const QAbstractItemView::SelectionMode mode = list->selectionMode();
  QItemSelectionModel* old = list->selectionModel();
  list->setSelectionModel(new SelectionInTurn(list));
  delete old;
  // Meanwhile the list takes several rows, so that a screen reader's request for one does not
  // clear the selection first: the whole request waits.
  Queue::Get().watchers.push_back({QPointer<QObject>(list), [list, mode](bool blocked) {
                                     list->setSelectionMode(blocked ? QAbstractItemView::MultiSelection : mode);
                                   }});
}

}  // namespace kelvaro::ui
