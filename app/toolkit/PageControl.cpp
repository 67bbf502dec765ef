// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/PageControl.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace kelvaro::ui {
namespace {

class PageStyle : public QProxyStyle {
 public:
  // Wraps a new instance of the application's current style, so only the rectangles overridden
  // below differ from it.
  PageStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (!widget) return rect;
    const QRect whole = widget->rect();
    const int b = PageControl::kBorder;
    const int top = PageControl::kTabRowHeight;
    switch (element) {
      // With a 4-pixel border and 24-pixel tab row, a 300x200 control gives pages the rectangle
      // (4, 24, 292, 172).
      case SE_TabWidgetTabContents:
        return QRect(b, top, whole.width() - 2 * b, whole.height() - top - b);
      // The pane starts at 24 - 4 + 2 = 22, just under the tab bar.
      case SE_TabWidgetTabPane:
        return QRect(0, top - b + 2, whole.width(), whole.height() - (top - b + 2));
      case SE_TabWidgetTabBar:
        // Caps the tab bar at those 22 pixels so it never overlaps the pane.
        rect.setHeight(std::min(rect.height(), top - b + 2));
        return rect;
      default:
        return rect;
    }
  }
};

}  // namespace

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) {
  auto* style = new PageStyle;
  // Parented to the control so the style is deleted with it.
  style->setParent(this);
  setStyle(style);
  setTabPosition(QTabWidget::North);
  setDocumentMode(false);
}

}  // namespace kelvaro::ui
