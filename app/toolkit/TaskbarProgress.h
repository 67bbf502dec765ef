// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's task-bar button showing how far a long command is: done of total steps, an
// error state, or nothing. On Windows through the shell's task-bar list; on Linux through the
// launcher-entry signal that KDE Plasma and GNOME docks read. Where nothing listens, nothing
// happens and nothing fails.

namespace kelvaro::ui::taskbar {

void ShowProgress(int done, int total);
// The command failed: the button shows the error state until the error report has closed.
void ShowErrorUntilReported();
void Clear();

namespace detail {
// The error report calls this once the user has closed it.
void ReportClosed();

// What a platform shows; done and total count only in kProgress.
enum class State { kNone, kProgress, kError };
void Show(State state, int done, int total);  // TaskbarProgressWin.cpp or TaskbarProgressDBus.cpp
}  // namespace detail

}  // namespace kelvaro::ui::taskbar
