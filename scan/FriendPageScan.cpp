// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/FriendPageScan.h"

#include <algorithm>
#include <functional>

namespace kelvaro {

namespace {

// The scan wakes for this many new code units at least, so a page of many megabytes costs a
// few thousand wake-ups, and a small one none before it is complete.
constexpr std::size_t kStep = 64 * 1024;

constexpr std::size_t kGaming = TextView::npos;  // Span::at of the status "Gaming"

}  // namespace

FriendPageScan::FriendPageScan() : want_(kStep), aside_([this] { scanAside(); }) {}

FriendPageScan::~FriendPageScan() {
  feed_.Stop();
  if (aside_.joinable()) aside_.join();
}

void FriendPageScan::scanAside() {
  for (bool more = true; more;) {
    more = feed_.Read(want_, [this](TextView text, TextFeed::State state) {
      if (state != TextFeed::State::kGrowing) return false;  // the owner ends the scan
      scan(text, false);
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
  const auto place = [page](TextView cell) {
    if (cell.empty()) return Span{};
    const auto p = reinterpret_cast<std::uintptr_t>(cell.data());
    const auto start = reinterpret_cast<std::uintptr_t>(page.data());
    if (p < start || p >= start + page.size() * sizeof(char16_t)) return Span{kGaming, cell.size()};
    return Span{(p - start) / sizeof(char16_t), cell.size()};
  };
  FriendScanner::FriendCells cells;
  for (;;) {
    switch (scanner_.next(cells)) {
      case FriendScanner::Pass::kRow:
        rows_.push_back({scanner_.cut(), place(cells.nickname), place(cells.profileUrl), place(cells.status)});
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
  if (!done_) scan(page, true);
}

void FriendPageScan::Fail() {
  feed_.Fail();
  rows_.clear();
}

TextView FriendPageScan::Cell(TextView page, Span span) {
  if (span.at == kGaming) return u"Gaming";
  return page.substr(span.at, span.size);
}

}  // namespace kelvaro
