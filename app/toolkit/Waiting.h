#pragma once
// Waiting with the window alive. While a command waits for the site (a fetch) or for the search
// run's pause, the window repaints, timers run, and the accessibility bus and the window
// manager's ping are answered; the user's mouse, key and menu input is held back and handled
// after the command (or at the search run's pump), in the order it came, as if the wait had
// blocked the thread. Only one thing escapes the hold: a close request during a fetch, which
// abandons the fetch so the program can end at once.

#include <exception>
#include <functional>

namespace kelvaro::ui {

// The window is closing: the command that was waiting ends without a report.
class Abandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "The window is closing."; }
};

// Runs work on another thread and waits for it with the window alive and the busy cursor shown;
// rethrows what work throws. When the window is asked to close meanwhile, abandon is called on
// this thread (it must make work return soon), and Abandoned is thrown once work has returned,
// whatever work did. Pending repaints (the status text, a clicked row) reach the screen before
// work starts.
void RunAside(const std::function<void()>& work, const std::function<void()>& abandon);

// True while RunAside waits.
bool Fetching();

// Waits at least milliseconds with the window alive and user input held back, as a blocking
// sleep would hold it; a close request waits too, for the next pump.
void HoldInputFor(int milliseconds);

namespace detail {
// Hands held input to its targets, oldest first (the pump, and the end of every command).
void ReplayHeldInput();
// Forgets held input (the application is ending).
void DropHeldInput();
bool HoldsInput();
// Calls the abandon of the fetch in progress, if any.
void AbandonFetch();
}  // namespace detail

}  // namespace kelvaro::ui
