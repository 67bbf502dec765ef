// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/Application.h"

#include "app/toolkit/Dialogs.h"
#include "app/toolkit/FramePacing.h"
#include "app/toolkit/ListView.h"
#include "app/toolkit/TaskbarProgress.h"
#include "app/toolkit/Waiting.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QKeyEvent>
#include <QEventLoop>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <exception>

namespace kelvaro::ui {
namespace {

Text g_title;
QPointer<QWidget> g_mainForm;
int g_depth = 0;
bool g_ending = false;
bool g_running = false;
QPointer<QWidget> g_beforeMenuBar;  // what had the focus before the menu bar took it

// Every menu and dialog open now goes as by Escape: each one's own loop returns to the command
// that opened it, which, the application ending, goes no further.
void DismissMenusAndDialogs() {
  for (int menus = 0; menus < 64 && QApplication::activePopupWidget(); ++menus) QApplication::activePopupWidget()->close();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
}

}  // namespace

FocusReturn::FocusReturn() : widget_(QApplication::focusWidget()) {
  if (qobject_cast<QMenuBar*>(widget_)) widget_ = g_beforeMenuBar;
}

FocusReturn::~FocusReturn() {
  if (!widget_ || !widget_->isVisible()) return;
  widget_->activateWindow();
  widget_->setFocus(Qt::OtherFocusReason);
}

void Application::SetMainFormOnTaskBar(bool) {}
void Application::SetTitle(const Text& title) { g_title = title; }
const Text& Application::Title() { return g_title; }

void Application::RegisterForm(QWidget* form) {
  if (!g_mainForm) {
    g_mainForm = form;
    g_ending = false;
    detail::TakeShiftF10(form);
  }
  PaceFrames();
  static const bool tracking = [] {
    QObject::connect(qApp, &QApplication::focusChanged, [](QWidget* old, QWidget* now) {
      if (qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenuBar*>(old)) g_beforeMenuBar = old;
    });
    return true;
  }();
  (void)tracking;
}

QWidget* Application::MainForm() { return g_mainForm; }

int Application::Run() {
  if (!g_mainForm) return 0;
  g_mainForm->show();
  g_running = true;
  QApplication::exec();
  g_running = false;
  return 0;
}

int Application::HandlerDepth() { return g_depth; }
bool Application::Ending() { return g_ending; }

bool Application::MayClose(QWidget* form) {
  if (g_depth > 0 || Waiting()) {
    g_ending = true;
    DropHeldInput();
    detail::CancelWaits();  // a fetch or pause waiting now ends at once, and its command with it
    DismissMenusAndDialogs();
    return false;
  }
  if (form == g_mainForm && g_running) QCoreApplication::exit(0);
  return true;
}

Text ErrorReportText(Text message) {
  if (!message.empty() && message.back() > u'.') message += u'.';
  return message;
}

void ShowException(const Text& message) {
  detail::ShowBox(ErrorReportText(message), true);
  taskbar::detail::ReportClosed();
}

void ProcessMessages() {
  // Input held during the pause and the fetch comes first: it came before anything waiting now.
  DeliverHeldInput();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  DeliverHeldInput();  // what came meanwhile behind input still being handed on
}

void Sleep(int milliseconds) { Pause(milliseconds); }

namespace detail {

HandlerScope::HandlerScope() { ++g_depth; }

HandlerScope::~HandlerScope() {
  if (--g_depth != 0) return;
  detail::ReleasePacedFrames();
  // Input held while the command waited is handed on from the message loop, as it would have
  // been read from the window system once the command returned.
  if (g_ending) {
    DropHeldInput();
    if (g_mainForm) g_mainForm->close();
  }
}

void ReportCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const Abandoned&) {
      // The window is closing: nothing more is shown.
    } catch (const std::exception& e) {
      if (Application::Ending()) return;
      ShowException(FromUtf8(e.what()));
    } catch (...) {
      ShowException(u"Unknown exception");
    }
  } catch (...) {
    // The report itself failed (out of memory): nothing is left to tell the user with.
  }
}

}  // namespace detail

void OpenMenuBarByKeyboard(QWidget* menuBar) {
  // The menu bar watches the window for a lone Alt; it is given one.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : menuBar->window();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

void SetPopupMenu(QAbstractScrollArea* control, QMenu* menu) {
  // where raises the request, from gives its coordinates (a scroll area's are its viewport's).
  const auto openAt = [menu](QWidget* where, QWidget* from) {
    where->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(where, &QWidget::customContextMenuRequested, menu, [from, menu](QPoint at) {
      CallHandler([from = QPointer<QWidget>(from), menu = QPointer<QMenu>(menu), at] {
        if (from && menu) menu->exec(from->mapToGlobal(at));
      });
    });
  };
  // The rows, the empty area below them and, in a list, the column headers: anywhere in it.
  openAt(control, control->viewport());
  if (auto* list = qobject_cast<ListView*>(control)) {
    openAt(list->horizontalHeader(), list->horizontalHeader());
    QObject::connect(menu, &QMenu::aboutToShow, list, [list] { list->SetMenuOpen(true); });
    QObject::connect(menu, &QMenu::aboutToHide, list, [list] { list->SetMenuOpen(false); });
  }
}

}  // namespace kelvaro::ui
