// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Driving modal dialogs the way a person does: wait until the dialog is open, then send it keys,
// clicks or the window system's close request.

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

// Readable failure output for Qt's strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testing_drive {

// Runs act on the next modal dialog once it is shown. Gives up after many polls so that a dialog
// that never opens fails the test instead of hanging it.
inline void WhenModalOpens(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  auto polls = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, polls] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
      if (++*polls > 2000) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "no modal dialog opened";
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start(5);
}

// The window system's close request, as the close box sends it.
inline void CloseBox(QWidget* window) {
  QCloseEvent close;
  QApplication::sendEvent(window->windowHandle(), &close);
}

// The menu that step opens, by object name ("" when none opens), and closed again after
// whileOpen has run on it. A context menu is modal: step returns only once it has closed.
inline QString MenuOpenedBy(const std::function<void()>& step, const std::function<void(QMenu*)>& whileOpen = {}) {
  QString opened;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible() || !opened.isEmpty()) return;
    opened = menu->objectName();
    if (whileOpen) whileOpen(menu);
    menu->hide();  // ends the menu's own loop, if whileOpen left it open
  });
  poll.start(1);
  step();
  return opened;
}

inline QWidget* KeyTarget(QWidget* dialog) {
  return dialog->focusWidget() ? dialog->focusWidget() : dialog;
}

inline QPushButton* Button(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}


// Input as the window system hands it to Qt: queued, and taken by the next pass of whatever
// event loop runs, so it meets the hold of input during a wait as real input does. (QTest's own
// input is handed straight to Qt's input handling.)
namespace system_input {

inline void Key(QWindow* window, Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers mods = {}) {
  QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyPress, key, mods, text);
  QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyRelease, key, mods, text);
}

// Letters, digits, ':', '/', '.' and blanks, each as its key.
inline void Type(QWindow* window, const QString& text) {
  for (QChar c : text) {
    int key = c.toUpper().unicode();
    if (c == u':') key = Qt::Key_Colon;
    else if (c == u'/') key = Qt::Key_Slash;
    else if (c == u'.') key = Qt::Key_Period;
    Key(window, static_cast<Qt::Key>(key), QString(c));
  }
}

inline void Button(QWindow* window, QPoint at, Qt::MouseButton button, bool press) {
  const QPointF global = window->mapToGlobal(at);
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window, QPointF(at), global, press ? Qt::MouseButtons(button) : Qt::NoButton, button,
      press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease);
}

inline void Click(QWindow* window, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  Button(window, at, button, true);
  Button(window, at, button, false);
}

// Two clicks in quick succession at one place: Qt's own double-click.
inline void DoubleClick(QWindow* window, QPoint at) {
  Click(window, at);
  Click(window, at);
}

inline void Move(QWindow* window, QPoint at) {
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window, QPointF(at), window->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
}

// The window manager's close request (the close box).
inline void Close(QWindow* window) {
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
}

}  // namespace system_input

}  // namespace testing_drive
