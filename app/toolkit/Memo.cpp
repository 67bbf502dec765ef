// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/Memo.h"

#include "app/toolkit/QtText.h"

#include <QTimer>

namespace kelvaro::ui {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  setUndoRedoEnabled(false);  // an undo stack would keep a second copy of every response
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (!showing_) edited_ = true;
  });
}

const kelvaro::Text& Memo::View() const {
  if (edited_) {
    text_ = FromQString(toPlainText());
    edited_ = false;
  }
  return text_;
}

kelvaro::Text Memo::Text() const { return View(); }

void Memo::SetText(kelvaro::Text text) {
  if (const auto nul = kelvaro::FindUnit(text, u'\0'); nul != kelvaro::Text::npos) text.resize(nul);
  SetTextWithoutNul(std::move(text));
}

void Memo::SetTextWithoutNul(kelvaro::Text text) {
  if (edited_) {
    text_ = FromQString(toPlainText());
    edited_ = false;
  }
  if (text == text_) return;
  text_ = std::move(text);
  stale_ = true;
  // Shown at the next turn of the event loop (or when the page is opened), so a command that
  // replaces the buffer several times pays for drawing only the last text.
  if (isVisible() && !showQueued_) {
    showQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      showQueued_ = false;
      if (isVisible()) show_();
    });
  }
}

void Memo::showEvent(QShowEvent* event) {
  show_();
  QPlainTextEdit::showEvent(event);
}

void Memo::show_() {
  if (!stale_) return;
  showing_ = true;
  setPlainText(ToQString(text_));
  showing_ = false;
  stale_ = false;
}

}  // namespace kelvaro::ui
