// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two modal dialogs the commands use, and the box the error report shares with them. Each is
// transient for the main window (kept above it, no task-bar button of its own) and centred on
// the screen, and the main window takes no input while one is open. When the window is asked to
// close meanwhile, the dialog goes as by Escape and Abandoned is thrown: what it gave is not
// used.

#include "text/Text.h"

class QWidget;

namespace kelvaro::ui {

// Most characters the input prompt's field takes, by typing or pasting.
inline constexpr int kInputBoxMaxLength = 255;

// Asks for one line of text. Gives the field's text (never trimmed) when the user chooses "OK"
// or presses Enter; gives defaultText unchanged on "Cancel", Escape or the close box.
Text InputBox(const Text& caption, const Text& prompt, const Text& defaultText);

// Shows text with the application title as caption, no icon and one "OK"; returns when closed
// by "OK", Enter, Escape or the close box.
void ShowMessage(const Text& text);

namespace detail {
// A box with the application title as caption and one "OK"; the error report's has the error
// icon, and only input made after it appeared answers it.
void ShowBox(const Text& text, bool errorReport);
// Shift+F10 in window opens the focused control's context menu, as the context-menu key does.
void TakeShiftF10(QWidget* window);
}  // namespace detail

}  // namespace kelvaro::ui
