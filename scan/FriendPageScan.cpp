// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/FriendPageScan.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace kelvaro {

namespace {

// The scan wakes for this many new code units at least, so a page of many megabytes costs a
// few thousand wake-ups.
constexpr std::size_t kStep = 64 * 1024;
// A page is scanned beside its fetch once it reaches this many code units: below that, a thread
// and its wake-ups cost more than scanning the page after it has come.
constexpr std::size_t kAsideFrom = 256 * 1024;

}  // namespace

// The thread is started by the fetch's own thread, which the owner waits for before Finish,
// Fail or the end.
FriendPageScan::FriendPageScan() : want_(kStep) {
  feed_.OnGrowth(kAsideFrom, [this] {
    try {
      aside_ = std::thread([this] { scanAside(); });
    } catch (const std::system_error&) {
      // No thread to be had: the page is scanned once it has come, as a small one is.
    }
  });
}

FriendPageScan::~FriendPageScan() {
  feed_.Stop();
  if (aside_.joinable()) aside_.join();
}

void FriendPageScan::scanAside() {
  for (bool more = true; more;) {
    more = feed_.Read(want_, [this](TextView text, TextFeed::State state) {
      if (state != TextFeed::State::kGrowing) return false;  // the owner ends the scan
      try {
        scan(text, false);
      } catch (...) {
        failure_ = std::current_exception();  // no room for the rows: Finish says so
        return false;
      }
      return !done_;
    });
  }
}

bool FriendPageScan::scan(TextView text, bool complete) {
  if (end_ == TextView::npos) {
    const std::size_t nul = FindUnit(text.substr(searchedForNul_), u'\0');
    if (nul != TextView::npos) end_ = searchedForNul_ + nul;
    else searchedForNul_ = text.size();
  }
  // A NUL ends the page however much more comes.
  if (end_ != TextView::npos) complete = true;
  const TextView page = text.substr(0, end_);
  scanner_.extend(page, complete);
  FriendScanner::FriendCells cells;
  for (;;) {
    switch (scanner_.next(cells)) {
      case FriendScanner::Pass::kRow:
        rows_.push_back({texts_.Keep(cells.nickname), texts_.Keep(cells.profileUrl), texts_.Keep(cells.status)});
        continue;
      case FriendScanner::Pass::kEnd:
        done_ = true;
        return true;
      case FriendScanner::Pass::kMore: {
        // A pass that looks far ahead is tried again only once the text has doubled behind
        // its start, so however far it looks, the page is walked a bounded number of times.
        const std::size_t cut = scanner_.cut();
        want_ = std::max(page.size() + kStep, cut + 2 * (page.size() - cut));
        return false;
      }
    }
  }
}

// The thread scans only inside a read of a growing feed, and the feed ends only once no read
// runs: from then on the scan is this thread's, without waiting for the other to wake and go.
void FriendPageScan::Finish(TextView page) {
  feed_.Finish(page);
  if (failure_) std::rethrow_exception(failure_);
  if (!done_) scan(page, true);
}

void FriendPageScan::Fail() {
  feed_.Fail();
  rows_.clear();
  texts_.Clear();
}

}  // namespace kelvaro
