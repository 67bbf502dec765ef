// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/Dialogs.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/QtText.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

Text InputBox(const Text& caption, const Text& prompt, const Text& defaultText) {
  // No parent: Qt then centres the dialog on the screen rather than over the main window.
  QDialog dialog;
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
  if (dialog.exec() == QDialog::Accepted) return FromQString(field->text());
  return defaultText;
}

void ShowMessage(const Text& text) {
  FocusReturn focusBack;
  QMessageBox box(QMessageBox::NoIcon, ToQString(Application::Title()), ToQString(text));
  box.setObjectName("Message");
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);  // Escape and the close box act as "OK"
  box.exec();
}

}  // namespace kelvaro::ui
