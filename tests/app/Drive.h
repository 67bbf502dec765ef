#pragma once
// Driving modal dialogs the way a person does: wait until the dialog is open, then send it keys,
// clicks or the window system's close request.

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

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

inline QWidget* KeyTarget(QWidget* dialog) {
  return dialog->focusWidget() ? dialog->focusWidget() : dialog;
}

inline QPushButton* Button(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace testing_drive
