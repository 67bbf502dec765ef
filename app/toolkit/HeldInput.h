// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Input made while a command waits, kept as a blocked Windows thread keeps it in its message
// queue. Mouse, key, wheel, touch and tablet events are held where the window system hands them
// to Qt, before Qt's input handling sees them, in one queue in the order they came; a close
// request is never held. When the wait is over the queue is handed to Qt event by event from
// whatever event loop runs (the message loop, or a dialog or menu that an earlier event opened),
// each event once; keys go to the window that is active at that moment, so a click that opens a
// prompt is followed by keys that reach the prompt. New input queues behind what is held.
//
// A key named by UnheldKey is not held either, so that it can cut a wait short (the search run's
// stop key); input held before it is handed on as usual, after the wait.
//
// Handler calls that do not come from the window system's input (a screen reader's "press" on a
// menu item, its selection of a list row) wait in the same queue, so that no handler runs inside
// another command's wait. They wait as well while a dialog of ours is open: the main window
// takes nothing then, from the mouse and keys (Qt blocks them) or from the accessibility bus.
//
// Held keys reach Qt's shortcut map (and through it the menu bar's lone Alt) before they go to
// the window, as live keys do.

#include <functional>
#include <string>

class QAbstractItemView;
class QObject;
class QWidget;

namespace kelvaro::ui {

// Holding input rests on Qt's private window-system records of the exact Qt release the
// program was built with, and on being Qt's one window-system event handler. Checked once at
// start-up: why not, when it cannot hold input.
struct HeldInputCheck {
  bool ok;
  std::string why;
};
HeldInputCheck CheckHeldInput();

// While one lives, input is held and handler calls wait in the queue. When the last one ends,
// the queue is handed on from the event loop.
class InputHold {
 public:
  InputHold();
  ~InputHold();
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;
};

// While one lives, presses and releases of key without modifiers are never held, as the close
// request is not: Qt hands them to the window that takes keys at once, also during a wait and
// ahead of input held earlier.
class UnheldKey {
 public:
  explicit UnheldKey(int key);
  ~UnheldKey();
  UnheldKey(const UnheldKey&) = delete;
  UnheldKey& operator=(const UnheldKey&) = delete;

 private:
  int key_;
};

// While one lives, the input held so far stays held, and input that comes meanwhile is not held
// behind it: the message that ends a stopped command takes its own keys, and a click held
// during the command is handed on after that message, not lost on it. When it ends, what it
// kept is handed on first.
class HeldInputAside {
 public:
  HeldInputAside();
  ~HeldInputAside();
  HeldInputAside(const HeldInputAside&) = delete;
  HeldInputAside& operator=(const HeldInputAside&) = delete;
};

// While one lives, a dialog of ours is open: handler calls wait in the queue until it has closed.
class DialogOpen {
 public:
  DialogOpen();
  ~DialogOpen();
  DialogOpen(const DialogOpen&) = delete;
  DialogOpen& operator=(const DialogOpen&) = delete;
};

// True when a handler call must take its place in the queue: input is held, a dialog of ours is
// open, or held input is waiting to be handed on and this call is not caused by it.
bool MustQueueCall();
void QueueCall(std::function<void()> call);

// Hands everything queued to Qt now, in order, each to its end (the search run's pump).
void DeliverHeldInput();
// Forgets everything queued, what HeldInputAside keeps included (the application is ending, or
// an error report opens).
void DropHeldInput();
// Input that reaches Qt before report is on screen is dropped: it was made before the report
// appeared, so it cannot be an answer to it.
void DropInputUntilShown(QWidget* report);
bool HeldInputWaiting();

// A selection of rows that list is asked for while the main window takes no input (a screen
// reader's, during a wait or while a dialog is open) takes its turn in the queue, as a click
// made then would; the list's selection stays as it is until then.
void SelectInTurn(QAbstractItemView* list);

}  // namespace kelvaro::ui
