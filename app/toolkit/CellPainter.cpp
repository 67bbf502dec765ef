// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/CellPainter.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>
#include <private/qtextengine_p.h>

namespace kelvaro::ui {
namespace {

// The styles whose item drawing is Qt's common one (background, then text, then focus), which
// the plain path repeats. Any other style, or a style sheet, draws through Qt's delegate.
bool DrawsCommonItems(const QStyle* style, const QWidget* widget) {
  if (!style || (widget && !widget->styleSheet().isEmpty()) || !qApp->styleSheet().isEmpty()) return false;
  const QString name = style->name();
  return name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0;
}

bool IsPlain(const QStyleOptionViewItem& opt) {
  constexpr auto kOthers = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
                           QStyleOptionViewItem::HasDecoration;
  return !(opt.features & kOthers) && !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) &&
         opt.direction == Qt::LeftToRight && opt.showDecorationSelected && opt.icon.isNull() &&
         opt.textElideMode == Qt::ElideRight && !opt.text.contains(QChar::LineSeparator) &&
         !opt.text.contains(QLatin1Char('\n')) && !opt.text.contains(QChar(0x9c));
}

}  // namespace

void CellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  if (!DrawsCommonItems(style, widget) || !IsPlain(opt)) {
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    return;
  }

  painter->save();
  painter->setClipRegion(painter->hasClipping() ? (painter->clipRegion() & opt.rect) : QRegion(opt.rect));
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
  if (!opt.text.isEmpty()) {
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));

    // The text's place: the whole cell less the frame margins; one line, cut at the right
    // with an ellipsis when it is wider, centred by the height of its uncut line.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    // A layout keeps its shaped glyphs past endLayout (Qt drops them there by default and shapes
    // the text again to draw it or to cut it).
    const auto layOut = [&](QTextLayout& layout) {
      layout.setCacheEnabled(true);
      layout.setTextOption(textOption);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      line.setLineWidth(textRect.width());
      line.setPosition(QPointF(0, 0));
      layout.endLayout();
      return line;
    };
    QTextLayout whole(opt.text, opt.font);
    const QTextLine line = layOut(whole);
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                             whole.boundingRect().size().toSize(), textRect);
    const QPointF at(textRect.x(), placed.top());
    if (line.naturalTextWidth() <= textRect.width()) {
      whole.draw(painter, at);
    } else {
      // Qt's own cut (what QFontMetrics::elidedText gives), from the shaping the line has just
      // done rather than shaping the whole text again.
      QTextLayout cut(whole.engine()->elidedText(Qt::ElideRight, QFixed(textRect.width())), opt.font);
      layOut(cut);
      cut.draw(painter, at);
    }
  }
  painter->restore();
}

}  // namespace kelvaro::ui
