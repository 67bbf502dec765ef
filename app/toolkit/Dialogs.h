// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two modal dialogs the commands use. Both are centred on the screen, and the main window
// takes no input while one is open.

#include "text/Text.h"

namespace kelvaro::ui {

// Most characters the input prompt's field takes, by typing or pasting.
inline constexpr int kInputBoxMaxLength = 255;

// Asks for one line of text. Gives the field's text (never trimmed) when the user chooses "OK"
// or presses Enter; gives defaultText unchanged on "Cancel", Escape or the close box.
Text InputBox(const Text& caption, const Text& prompt, const Text& defaultText);

// Shows text with the application title as caption, no icon and one "OK"; returns when closed
// by "OK", Enter, Escape or the close box.
void ShowMessage(const Text& text);

}  // namespace kelvaro::ui
