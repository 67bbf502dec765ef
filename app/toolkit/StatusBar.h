// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status bar with its single panel: lowered, text left-aligned, across the whole bar.

#include "text/Text.h"

#include <QStatusBar>

class QLabel;

namespace kelvaro::ui {

class StatusBar;

class StatusPanel {
 public:
  explicit StatusPanel(StatusBar* bar) : bar_(bar) {}
  // Exactly the text last set.
  kelvaro::Text Text() const;
  // Shown in place of the previous text from the next repaint, on one line (CR, LF and Tab
  // drawn as blanks).
  void SetText(const kelvaro::Text& text);

 private:
  StatusBar* bar_;
};

class StatusPanels {
 public:
  explicit StatusPanels(StatusBar* bar) : bar_(bar) {}
  int Count() const { return 1; }
  // Panel 0; any other index fails with "List index out of bounds (i)".
  StatusPanel operator[](int i) const;

 private:
  StatusBar* bar_;
};

class StatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit StatusBar(QWidget* parent = nullptr);
  StatusPanels Panels() { return StatusPanels(this); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class StatusPanel;
  QLabel* panel_;
  kelvaro::Text text_;
};

}  // namespace kelvaro::ui
