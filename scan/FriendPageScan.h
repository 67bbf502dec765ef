// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The friend rows of a page that is still being fetched, scanned on a thread of their own as
// the page arrives (once it is large), so that a refresh ends soon after the last byte. The rows' texts are copied
// out as they are found, into blocks a list can take over whole; the rows are handed on only
// once the whole page is there, so a fetch that fails leaves none. The page ends at its first
// NUL, as the working text buffer keeps it.
//
//   FriendPageScan scan;
//   Text page;
//   try { page = client.Get(address, scan.Feed()); } catch (...) { scan.Fail(); throw; }
//   scan.Finish(page);                      // the rest of the scan, on this thread
//   list.AdoptRows(scan.TakeTexts(), scan.Rows());
//   buffer = scan.Rest(page);

#include "scan/FriendScanner.h"
#include "text/Text.h"
#include "text/TextBlocks.h"
#include "text/TextFeed.h"

#include <array>
#include <cstddef>
#include <exception>
#include <span>
#include <thread>
#include <vector>

namespace kelvaro {

class FriendPageScan {
 public:
  using Row = std::array<TextView, 3>;  // nickname, profile address, status

  FriendPageScan();
  ~FriendPageScan();  // stops the scan and waits for its thread
  FriendPageScan(const FriendPageScan&) = delete;
  FriendPageScan& operator=(const FriendPageScan&) = delete;

  TextFeed& Feed() { return feed_; }
  // The fetch gave page (the text itself, as it lies now): the scan ends over it, its last part
  // on the calling thread. Throws what stopped the scan (no room for its rows).
  void Finish(TextView page);
  // The fetch failed: the scan stops, and there are no rows.
  void Fail();

  // After Finish: the rows in page order, whose texts lie in TakeTexts(); the page up to its
  // first NUL, and the unscanned rest of it.
  std::span<const Row> Rows() const { return rows_; }
  TextBlocks TakeTexts() { return std::move(texts_); }
  TextView Page(TextView page) const { return page.substr(0, end_); }
  TextView Rest(TextView page) const { return Page(page).substr(scanner_.cut()); }

 private:
  void scanAside();
  // Scans the page so far (complete: the whole page); false when more text is needed.
  bool scan(TextView text, bool complete);

  TextFeed feed_;
  FriendScanner scanner_{TextView{}};
  // On huge pages once large: every fresh small page costs a fault, and 200,000 rows are 10 MB.
  std::vector<Row, BlockAllocator<Row>> rows_;
  TextBlocks texts_;
  std::size_t end_ = TextView::npos;  // the first NUL, once seen
  std::size_t searchedForNul_ = 0;     // no NUL before this
  std::size_t want_ = 0;               // the units the next pass waits for
  bool done_ = false;                  // the scan has reached the page's end
  std::exception_ptr failure_;         // what stopped the scan on its thread
  std::thread aside_;
};

}  // namespace kelvaro
