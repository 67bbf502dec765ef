// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While a command runs, each window paints at most once a frame. A search run sets the status
// text, refills the coupon list and adds results for every friend, and each fetch's wait would
// paint the whole window again; a paint that comes sooner than a frame after the last one waits
// for the rest of that frame instead, so what it shows is never older than a frame. That holds
// for repaint() as well: called within a frame of the last paint, it returns without painting,
// and the window is painted at the frame's end. Just before a window paints, its lists do their
// pending layouts (ListView::LayOutPending) and its status bars place their progress bar for its
// new text (StatusBar::PlacePending), so a change is laid out and painted once. Outside
// commands, Qt paints as it always does.

namespace kelvaro::ui {

// Starts pacing the application's windows (once; later calls do nothing).
void PaceFrames();

namespace detail {
// The outermost command has returned: a paint still waiting for its frame is asked for now.
void ReleasePacedFrames();
}  // namespace detail

}  // namespace kelvaro::ui
