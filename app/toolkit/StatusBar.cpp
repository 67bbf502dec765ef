// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/StatusBar.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/ListView.h"
#include "app/toolkit/QtText.h"

#include <QLabel>
#include <QProgressBar>
#include <QStyleOptionProgressBar>
#include <algorithm>

namespace kelvaro::ui {
namespace {

// Qt's bar measures its text on every new value to decide whether the value needs a repaint,
// and a centred text's width changes nothing in that decision; measuring, shaping the text
// included, was most of the cost of a search run's progress. The bar is repainted anyway: its
// text changes with every value.
class LabelledBar final : public QProgressBar {
 public:
  explicit LabelledBar(QWidget* parent) : QProgressBar(parent) {}
  void SetValue(int value) {
    deciding_ = true;
    setValue(value);
    deciding_ = false;
    update();
  }

 protected:
  void initStyleOption(QStyleOptionProgressBar* option) const override {
    QProgressBar::initStyleOption(option);
    if (deciding_) option->textVisible = false;
  }

 private:
  bool deciding_ = false;
};

}  // namespace

kelvaro::Text StatusPanel::Text() const { return bar_->text_; }

void StatusPanel::SetText(const kelvaro::Text& text) {
  bar_->text_ = text;
  bar_->panel_->setText(OneLine(ToQString(text)));
}

StatusPanel StatusPanels::operator[](int i) const {
  if (i != 0) throw ListIndexError(i);
  return StatusPanel(bar_);
}

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), panel_(new QLabel(this)), progress_(new LabelledBar(this)) {
  setSizeGripEnabled(false);  // it lies inside a page, not in the window's corner
  panel_->setObjectName("StatusPanel");
  panel_->setTextFormat(Qt::PlainText);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A long text must neither widen the window nor be cut at the panel's own width.
  panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  panel_->setMinimumSize(0, 0);
  progress_->setObjectName("StatusProgress");
  progress_->setTextVisible(true);
  progress_->setAlignment(Qt::AlignCenter);
  progress_->hide();
}

void StatusBar::ShowProgress(int done, int total, const kelvaro::Text& text) {
  progress_->setRange(0, total);
  static_cast<LabelledBar*>(progress_)->SetValue(done);
  // Its own text, not a percentage; "%" in it stays a "%". A screen reader reads the value and
  // range, and the text as the bar's description.
  const QString shown = OneLine(ToQString(text));
  progress_->setFormat(QString(shown).replace(QLatin1Char('%'), QStringLiteral("%%")));
  progress_->setAccessibleDescription(shown);
  // Placed at once when it appears; a new text of the bar already shown is measured once, just
  // before the window paints (PlacePending), not for every friend of a search run.
  if (progress_->isHidden() || Application::HandlerDepth() == 0) {
    progress_->show();
    placeParts();
  } else {
    placeDue_ = true;
  }
}

void StatusBar::HideProgress() {
  if (progress_->isHidden()) return;
  progress_->hide();
  placeParts();
}

void StatusBar::PlacePending() {
  if (placeDue_) placeParts();
}

// The panel covers the whole bar. QStatusBar's own layout keeps a strip above its widgets,
// which in a 19-pixel bar cuts the bottom off the status-bar font's letters. Its size is fixed
// to the bar's, so a new text repaints the panel without laying out the window again (a search
// run sets one for every friend).
void StatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  placeParts();
}

// The progress bar takes a quarter of the bar, more for a text that needs it, up to half; so it
// keeps its place while its text changes.
void StatusBar::placeParts() {
  placeDue_ = false;
  int room = 0;
  if (!progress_->isHidden()) {
    const QFontMetrics metrics = progress_->fontMetrics();
    const int wanted = metrics.horizontalAdvance(progress_->text()) + 6 * metrics.averageCharWidth();
    room = std::clamp(wanted, width() / 4, width() / 2);
    progress_->setGeometry(width() - room, 0, room, height());
  }
  panel_->move(0, 0);
  panel_->setFixedSize(width() - room, height());
}

}  // namespace kelvaro::ui
