// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting with the window alive. While a command waits for the site (a fetch) or for the search
// run's pause, the window repaints, timers run, and the accessibility bus and the window
// manager's ping are answered; the user's input is held (HeldInput.h) and handed on after the
// command, or at the search run's pump, as if the wait had blocked the thread. No command starts
// meanwhile. A close request is not held: it ends the wait at once, and the command with it.

#include <exception>
#include <functional>

namespace kelvaro::ui {

// The window is closing: the command that was waiting ends without a report.
class Abandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "The window is closing."; }
};

// The user stopped the command waiting (the search run's stop key): the wait was cut short.
class Stopped : public std::exception {
 public:
  const char* what() const noexcept override { return "The command was stopped."; }
};

// Runs work on another thread and waits for it with the window alive and the busy cursor shown;
// rethrows what work throws. When the window is asked to close meanwhile, cancel is called on
// this thread (it must make work return soon), and Abandoned is thrown once work has returned,
// whatever work did; when StopWaits is called meanwhile, cancel too, and Stopped is thrown
// once work has returned. Pending repaints (the status text, a clicked row) reach the screen while
// work runs. Throws Abandoned without running work once the window is closing.
void RunAside(const std::function<void()>& work, const std::function<void()>& cancel);

// Waits milliseconds with the window alive and input held, as a blocking sleep would hold it.
// A close request ends the pause at once with Abandoned, StopWaits with Stopped.
void Pause(int milliseconds);

// True while RunAside or Pause waits.
bool Waiting();

// Cuts short every wait in progress as a close request does, but without ending the
// application: each throws Stopped (the search run's stop key).
void StopWaits();

namespace detail {
// Ends every wait in progress (the window is closing).
void CancelWaits();
}  // namespace detail

}  // namespace kelvaro::ui
