// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The working text buffer: multi-line text with both scroll bars and no wrapping.
// The buffer's text is held here exactly as set (QTextDocument would turn "\r\n" and U+00A0 into
// something else), and handed to the widget only when it is on screen, so a command can replace a
// 50 MB buffer at the cost of a copy.

#include "text/Text.h"

#include <QPlainTextEdit>

namespace kelvaro::ui {

class Memo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit Memo(QWidget* parent = nullptr);

  // A copy of the whole content: as last set, or as the user has edited it since.
  kelvaro::Text Text() const;
  // The same content without a copy, valid until the next SetText or edit: the scanners read
  // a page of many megabytes straight from here.
  const kelvaro::Text& View() const;
  // The whole content becomes text, up to its first NUL; nothing happens when it is equal.
  void SetText(kelvaro::Text text);
  // The same for a text known to hold no NUL (a part of one already cut at it): a page of many
  // megabytes is not searched again.
  void SetTextWithoutNul(kelvaro::Text text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void show_();

  mutable kelvaro::Text text_;
  mutable bool edited_ = false;  // the user typed since the last SetText: the widget holds it
  bool stale_ = false;           // text_ has not reached the widget yet
  bool showing_ = false;         // our own change of the widget's content, not an edit
  bool showQueued_ = false;
};

}  // namespace kelvaro::ui
