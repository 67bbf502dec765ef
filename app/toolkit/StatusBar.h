// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status bar with its single panel: lowered, text left-aligned, across the whole bar; while a
// long command shows its progress, a progress bar at the bar's right end and the panel beside it.

#include "text/Text.h"

#include <QStatusBar>

class QLabel;
class QProgressBar;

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

  // Shows the progress bar at done of total with text on it, the panel giving it room; a screen
  // reader reads the bar's value and range, and the text as its description.
  void ShowProgress(int done, int total, const kelvaro::Text& text);
  // Takes the progress bar away: the panel spans the whole bar again.
  void HideProgress();
  QProgressBar* ProgressBar() const { return progress_; }
  // Gives the progress bar the room its new text needs, if a command changed the text: just
  // before the window paints (FramePacing).
  void PlacePending();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class StatusPanel;
  void placeParts();

  QLabel* panel_;
  QProgressBar* progress_;
  kelvaro::Text text_;
  bool placeDue_ = false;  // the progress bar's text changed since it was placed
};

}  // namespace kelvaro::ui
