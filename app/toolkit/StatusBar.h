#pragma once
// The status bar with its single panel: lowered, text left-aligned, across the whole bar.

#include "text/Text.h"

#include <QStatusBar>

class QLabel;

namespace kelvaro::ui {

class StatusPanel {
 public:
  explicit StatusPanel(QLabel* label) : label_(label) {}
  kelvaro::Text Text() const;
  // Shown in place of the previous text from the next repaint.
  void SetText(const kelvaro::Text& text);

 private:
  QLabel* label_;
};

class StatusPanels {
 public:
  explicit StatusPanels(QLabel* label) : label_(label) {}
  int Count() const { return 1; }
  // Panel 0; any other index fails with "List index out of bounds (i)".
  StatusPanel operator[](int i) const;

 private:
  QLabel* label_;
};

class StatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit StatusBar(QWidget* parent = nullptr);
  StatusPanels Panels() const { return StatusPanels(panel_); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* panel_;
};

}  // namespace kelvaro::ui
