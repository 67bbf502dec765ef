// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/StatusBar.h"

#include "app/toolkit/ListView.h"
#include "app/toolkit/QtText.h"

#include <QLabel>

namespace kelvaro::ui {

kelvaro::Text StatusPanel::Text() const { return bar_->text_; }

void StatusPanel::SetText(const kelvaro::Text& text) {
  bar_->text_ = text;
  bar_->panel_->setText(OneLine(ToQString(text)));
}

StatusPanel StatusPanels::operator[](int i) const {
  if (i != 0) throw ListIndexError(i);
  return StatusPanel(bar_);
}

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent), panel_(new QLabel(this)) {
  setSizeGripEnabled(false);  // it lies inside a page, not in the window's corner
  panel_->setObjectName("StatusPanel");
  panel_->setTextFormat(Qt::PlainText);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A long text must neither widen the window nor be cut at the panel's own width.
  panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  panel_->setMinimumSize(0, 0);
}

// The panel covers the whole bar. QStatusBar's own layout keeps a strip above its widgets,
// which in a 19-pixel bar cuts the bottom off the status-bar font's letters. Its size is fixed
// to the bar's, so a new text repaints the panel without laying out the window again (a search
// run sets one for every friend).
void StatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  panel_->move(0, 0);
  panel_->setFixedSize(size());
}

}  // namespace kelvaro::ui
