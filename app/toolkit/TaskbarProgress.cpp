// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/TaskbarProgress.h"

namespace kelvaro::ui::taskbar {
namespace {
// True only while the error state is on the button; ShowProgress and Clear reset it because they
// replace that state.
bool g_errorShown = false;
}  // namespace

void ShowProgress(int done, int total) {
  g_errorShown = false;
  detail::Show(detail::State::kProgress, done, total);
}

void ShowErrorUntilReported() {
  g_errorShown = true;
  detail::Show(detail::State::kError, 0, 0);
}

void Clear() {
  g_errorShown = false;
  detail::Show(detail::State::kNone, 0, 0);
}

namespace detail {
void ReportClosed() {
  // A report closing after newer progress or a Clear leaves the button as it is.
  if (g_errorShown) Clear();
}
}  // namespace detail

}  // namespace kelvaro::ui::taskbar
