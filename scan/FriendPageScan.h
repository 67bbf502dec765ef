// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The friend rows of a page that is still being fetched, scanned on a thread of their own as
// the page arrives, so that a refresh ends soon after the last byte. The rows are kept as
// places in the page and handed on only once the whole page is there: a fetch that fails
// leaves none. The page ends at its first NUL, as the working text buffer keeps it.
//
//   FriendPageScan scan;
//   Text page;
//   try { page = client.Get(address, scan.Feed()); } catch (...) { scan.Fail(); throw; }
//   scan.Finish(page);                      // the rest of the scan, on this thread
//   for (const auto& row : scan.Rows()) append(scan.Cell(page, row.nickname), ...);
//   buffer = scan.Rest(page);

#include "scan/FriendScanner.h"
#include "text/Text.h"
#include "text/TextFeed.h"

#include <cstddef>
#include <thread>
#include <vector>

namespace kelvaro {

class FriendPageScan {
 public:
  // A cell: where it lies in the page, or the status "Gaming".
  struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
  };
  struct Row {
    std::size_t cut;  // where the rest started before this row's pass
    Span nickname;
    Span profileUrl;
    Span status;
  };

  FriendPageScan();
  ~FriendPageScan();  // stops the scan and waits for its thread
  FriendPageScan(const FriendPageScan&) = delete;
  FriendPageScan& operator=(const FriendPageScan&) = delete;

  TextFeed& Feed() { return feed_; }
  // The fetch gave page (the text itself, as it lies now): the scan ends over it, its last part
  // on the calling thread.
  void Finish(TextView page);
  // The fetch failed: the scan stops, and there are no rows.
  void Fail();

  // After Finish: the rows in page order, their cells, and the unscanned rest.
  const std::vector<Row>& Rows() const { return rows_; }
  static TextView Cell(TextView page, Span span);
  TextView Rest(TextView page) const { return page.substr(0, end_).substr(scanner_.cut()); }
  // The rest as it was before row i's pass: what a buffer keeps when row i cannot be put in place.
  TextView RestBefore(TextView page, std::size_t i) const { return page.substr(0, end_).substr(rows_[i].cut); }

 private:
  void scanAside();
  // Scans the page so far (complete: the whole page); false when more text is needed.
  bool scan(TextView text, bool complete);

  TextFeed feed_;
  FriendScanner scanner_{TextView{}};
  std::vector<Row> rows_;
  std::size_t end_ = TextView::npos;  // the first NUL, once seen
  std::size_t searchedForNul_ = 0;     // no NUL before this
  std::size_t want_ = 0;               // the units the next pass waits for
  bool done_ = false;                  // the scan has reached the page's end
  std::thread aside_;
};

}  // namespace kelvaro
