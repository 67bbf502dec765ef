// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page control with tabs on top. Its pages get a fixed border of the control (4 pixels at the
// sides and bottom, the tab row above), whatever the style's own margins, so the page area has
// the window's designed size.

#include <QTabWidget>

namespace kelvaro::ui {

class PageControl : public QTabWidget {
  Q_OBJECT

 public:
  explicit PageControl(QWidget* parent = nullptr);

  static constexpr int kBorder = 4;       // page area to the control's sides and bottom
  static constexpr int kTabRowHeight = 24; // page area to the control's top
};

}  // namespace kelvaro::ui
