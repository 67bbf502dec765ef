// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object, the one wrapper every handler runs in, the pump and the error report.
// Every call from Qt into the program's handlers goes through CallHandler, so no exception ever
// crosses Qt's event loop: whatever escapes a handler is shown by ShowException and the loop (or
// the pump) goes on.

#include "app/toolkit/HeldInput.h"
#include "text/Text.h"

#include <QPointer>
#include <QWidget>
#include <utility>

class QAction;
class QObject;
class QCloseEvent;
class QMenu;
class QWidget;
class QAbstractScrollArea;

namespace kelvaro::ui {

class Application {
 public:
  // Qt gives every top-level window its own task-bar button already; kept so start-up reads as
  // the steps it takes: task-bar button, title, main window, message loop.
  static void SetMainFormOnTaskBar(bool value);
  static void SetTitle(const Text& title);
  static const Text& Title();

  // The first form registered becomes the main form; closing it ends the application.
  static void RegisterForm(QWidget* form);
  static QWidget* MainForm();

  // Shows the main form and runs the message loop until the main form has closed. Gives 0.
  static int Run();

  // How many handlers are running now (nested ones count, e.g. a command run inside the pump).
  static int HandlerDepth();
  // True once a close request arrived while a handler was running: the application ends as soon
  // as the outermost handler returns.
  static bool Ending();

  // For the main form's closeEvent: true when the form may close now. While a handler runs it
  // marks the application as ending, ends every wait, closes every menu and dialog as Escape
  // would (the commands that opened them go no further) and gives false; the form then closes
  // itself once the outermost handler has returned. The window system's close request reaches
  // it while a dialog is open too.
  static bool MayClose(QWidget* form);
};

// While a dialog is open: when it closes, the focus goes back to the control that had it when it
// opened, or, for a dialog opened from the menu bar by keyboard, to the control that had it
// before the menu bar.
class FocusReturn {
 public:
  FocusReturn();
  ~FocusReturn();
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

 private:
  QPointer<QWidget> widget_;
};

// Shows the default error report for a message (the message, "." added by ErrorReportText).
void ShowException(const Text& message);
// The error report's text: a "." is added when the message is not empty and its last code unit
// is above ".".
Text ErrorReportText(Text message);

// Handles every window event that is waiting, input held during the last wait first, each to
// its end (a command it chooses included), then returns; does not wait for new ones.
void ProcessMessages();

// Waits at least milliseconds on the user-interface thread. The window keeps repainting, but
// mouse clicks, key presses and menu choices wait for the next ProcessMessages (or for the
// command to return), so no command runs meanwhile (see Waiting.h). A close request ends the
// wait, and the command, at once.
void Sleep(int milliseconds);

namespace detail {
class HandlerScope {
 public:
  HandlerScope();
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};
// Called inside a catch block: reports the exception being handled.
void ReportCurrentException() noexcept;
}  // namespace detail

// Runs one handler: counts it as running, and reports whatever escapes it. While a command waits
// (or input held during a wait is still to be handed on), the call takes its turn in the queue
// of held input instead: no handler starts inside another command's wait. So handler must own
// what it uses (capture by value).
template <class Handler>
void CallHandler(Handler handler) noexcept {
  if (MustQueueCall()) {
    QueueCall([handler]() mutable { CallHandler(std::move(handler)); });
    return;
  }
  detail::HandlerScope scope;
  try {
    handler();
  } catch (...) {
    detail::ReportCurrentException();
  }
}

// Binds a menu item to a handler taking the item as Sender.
template <class Form>
void OnClick(QAction* item, Form* form, void (Form::*handler)(QObject*));

// The menu bar's first item highlighted for the arrow keys, as a press of Alt does.
void OpenMenuBarByKeyboard(QWidget* menuBar);

// A right-click anywhere in the list (its column headers included), or the context-menu key while
// it has the focus, opens menu; the list's selection stays highlighted while the menu is open.
// The menu is modal, as on Windows: the command chosen in it runs before its opener goes on.
void SetPopupMenu(QAbstractScrollArea* control, QMenu* menu);

}  // namespace kelvaro::ui

#include <QAction>

template <class Form>
void kelvaro::ui::OnClick(QAction* item, Form* form, void (Form::*handler)(QObject*)) {
  QObject::connect(item, &QAction::triggered, form, [item, form, handler] {
    CallHandler([item = QPointer<QAction>(item), form = QPointer<Form>(form), handler] {
      if (item && form) (form.data()->*handler)(item.data());
    });
  });
}
