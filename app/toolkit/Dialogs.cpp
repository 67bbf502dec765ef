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
  field->selectAll();

  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName("Cancel");
  cancel->setAutoDefault(false);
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

  field->setFocus();
  // Escape and the close box reject the dialog, as "Cancel" does.
  if (dialog.exec() == QDialog::Accepted) return FromQString(field->text());
  return defaultText;
}

void ShowMessage(const Text& text) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(Application::Title()), ToQString(text));
  box.setObjectName("Message");
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);  // Escape and the close box act as "OK"
  box.exec();
}

}  // namespace kelvaro::ui
