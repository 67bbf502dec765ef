// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws a list's cells as Qt's item delegate does, pixel for pixel, with each plain text cell
// laid out once: Qt's own path lays a cell's text out three or four times (to size it, to
// elide it, to draw it). Cells with what the plain path does not draw (an icon, a check box,
// wrapping, right-to-left text, the focus frame, an editor) and styles that draw items their
// own way go through Qt's delegate unchanged.

#include <QStyledItemDelegate>

namespace kelvaro::ui {

class CellPainter : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kelvaro::ui
