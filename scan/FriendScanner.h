// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The friend page scanner and its status extractor. They read the page as plain text: fixed
// markers, cells cut at fixed offsets from them, taken verbatim. Nothing here fails on any
// text; missing or misplaced markers give empty or shifted cells.

#include "scan/Finder.h"
#include "text/Text.h"

#include <cstddef>
#include <vector>

namespace kelvaro {

// One friend row: caption, then the two sub-items in this order.
struct FriendRow {
  Text nickname;
  Text profileUrl;
  Text status;
  bool operator==(const FriendRow&) const = default;
};

// The status cell for a status source (the 40 code units that follow "friendSmallText" and
// its two next code units): "Gaming" when it holds "in-game"; else what stands before its
// first "</"; else the source itself, so the cell shows as much as the page gave.
Text AnalysisStatus(TextView source);

// Scans a friend page one row at a time, so the window can append each row as it comes.
//
// Every pass cuts the front off the page; the scanner keeps only the offset of the cut, and
// one forward walk from each cut finds the pass's markers in page order, so a page of any
// size is read about once, in time proportional to its length. rest() is the text
// behind the last completed cut: the whole page at first; while the row that next() has
// just handed out is being put in place, still the text its pass started from; once next()
// has been called again (or has returned false), the text behind that row's cut. So if
// putting a row in place fails, rest() is what the buffer held before that row's pass.
//
//   FriendScanner scan(page);
//   FriendRow row;
//   while (scan.next(row)) append(row);
//   buffer = scan.rest();
//
// The scanner views page, which must outlive it.
//
// A page still arriving is scanned as far as it goes: extend(page so far, false) and then
// next(cells), which gives kMore where the pass would look past the text so far. Every row it
// gives before that is the row the whole page gives; once extend(whole page, true), the scan
// ends as a scan of the whole page would. The page may move between extends (its offsets hold).
class FriendScanner {
 public:
  explicit FriendScanner(TextView page);

  // Fills row with the next friend and returns true, or returns false when the rest holds
  // no "friendBlock persona " (row is then left as it was). The row's texts keep their
  // storage, so rows handed on one at a time cost no allocation once it is large enough.
  bool next(FriendRow& row);

  // The same row as views into the page, valid while the page is.
  struct FriendCells {
    TextView nickname;
    TextView profileUrl;
    TextView status;  // a view into the page, or "Gaming"
  };
  enum class Pass { kRow, kMore, kEnd };
  Pass next(FriendCells& row);
  // The page so far, the same text as before and at least as long; complete: no more comes.
  void extend(TextView page, bool complete);

  TextView rest() const { return page_.substr(cut_); }
  // Where the rest starts in the page.
  std::size_t cut() const { return cut_; }

 private:
  TextView page_;
  bool complete_ = true;
  std::size_t cut_ = 0;      // start of the rest behind the last completed cut
  std::size_t pending_ = 0;  // start of the rest behind the cut of the row handed out last
  // The next block marker, for the passes the walk cannot serve: those whose "friendSmallText"
  // stands before their block, and all of them once the page holds no more "friendSmallText".
  scan::NextOccurrence block_;
  bool noMoreSmallText_ = false;
};

struct FriendScan {
  std::vector<FriendRow> rows;
  Text rest;
  bool operator==(const FriendScan&) const = default;
};

// The whole scan at once: the rows in page order and the unscanned rest.
FriendScan ScanFriends(TextView page);

}  // namespace kelvaro
