// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/Dialogs.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/QtText.h"
#include "app/toolkit/Waiting.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

namespace kelvaro::ui {
namespace {

// A dialog of ours: its parent is the main window, which makes it transient for it, yet it
// opens centred on the screen rather than over the window.
template <class Dialog>
class OurDialog final : public Dialog {
 public:
  template <class... Args>
  explicit OurDialog(Args&&... args) : Dialog(std::forward<Args>(args)..., Application::MainForm()) {
    detail::TakeShiftF10(this);
  }

  // Runs it modally; gives whether it was accepted. Throws Abandoned once the window is closing.
  bool run() {
    DialogOpen open;
    const bool accepted = this->exec() == QDialog::Accepted;
    if (Application::Ending()) throw Abandoned();
    return accepted;
  }

 protected:
  void showEvent(QShowEvent* event) override {
    Dialog::showEvent(event);  // its size is known from here on
    if (event->spontaneous()) return;
    const QWidget* form = Application::MainForm();
    const QScreen* screen = form ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = this->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    this->move(frame.topLeft());
  }
};

}  // namespace

Text InputBox(const Text& caption, const Text& prompt, const Text& defaultText) {
  OurDialog<QDialog> dialog;
  dialog.setObjectName("InputBox");
  dialog.setWindowTitle(ToQString(caption));
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* label = new QLabel(ToQString(prompt), &dialog);
  label->setObjectName("Prompt");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFixedWidth(300);

  auto* field = new QLineEdit(&dialog);
  field->setObjectName("Field");
  field->setMaxLength(kInputBoxMaxLength);
  field->setText(ToQString(defaultText));
  // All of it selected, so typing replaces it, with the cursor at the start so a long address
  // shows its beginning.
  field->setSelection(static_cast<int>(field->text().size()), -static_cast<int>(field->text().size()));
  label->setBuddy(field);  // a screen reader names the field by its prompt

  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName("Cancel");
  // Enter presses the focused button, as on Windows: "Cancel" once the focus is on it, "OK"
  // from the field.
  ok->setAutoDefault(true);
  cancel->setAutoDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(field);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable

  FocusReturn focusBack;
  field->setFocus();
  // Escape and the close box reject the dialog, as "Cancel" does.
  if (dialog.run()) return FromQString(field->text());
  return defaultText;
}

void ShowMessage(const Text& text) { detail::ShowBox(text, false); }

namespace detail {

void ShowBox(const Text& text, bool errorReport) {
  FocusReturn focusBack;
  OurDialog<QMessageBox> box(errorReport ? QMessageBox::Critical : QMessageBox::NoIcon, ToQString(Application::Title()),
                             ToQString(text), QMessageBox::NoButton);
  box.setObjectName(errorReport ? "ErrorReport" : "Message");
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);  // Escape and the close box act as "OK"
  if (errorReport) {
    // Keys and clicks made before the report appeared were meant for what came before it.
    DropHeldInput();
    DropInputUntilShown(&box);
  }
  box.run();
}

void TakeShiftF10(QWidget* window) {
  // A shortcut of the window's own: on Windows, Qt then takes the key as it takes any other,
  // so its release does not reach Windows, which would take it for the menu bar's F10 and put
  // the window in its menu mode (the next Down opening the system menu). The request goes to
  // the window as the context-menu key's does, so Qt finds the control with the focus.
  auto* key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, window, [window] {
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(handle, &request);
  });
}

}  // namespace detail

}  // namespace kelvaro::ui
