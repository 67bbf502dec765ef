// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Friend list refresh and coupon listing: the friend list's handlers and the window methods
// that apply the page scanners to the lists and the working text buffer; and the friend's
// profile page opened in the browser, to ask for a coupon.
#include "app/TForm1.h"

#include "app/Unit1.h"
#include "app/toolkit/Browser.h"
#include "scan/CouponScanner.h"
#include "scan/FriendPageScan.h"

using kelvaro::Text;

// The page is scanned on a thread of its own while it arrives, and its rows are put in the list
// only once the whole page is there: a failed fetch leaves the list empty and the buffer as it
// was.
void TForm1::N2Click(QObject* /*Sender*/) {
  ListView1->Clear();
  kelvaro::FriendPageScan scan;
  Text page;
  try {
    page = Friend.Get(ProfileUrl + u"/friends/", scan.Feed());
  } catch (...) {
    scan.Fail();
    throw;
  }
  try {
    scan.Finish(page);
  } catch (...) {
    Memo1->SetText(std::move(page));  // no row could be put in place
    throw;
  }
  AnalysisFriends(page, scan);
}

// The buffer ends with what it would hold had it been given the page and then cut row by row:
// the rest behind the last row, or the whole page when the rows cannot be put in place.
void TForm1::AnalysisFriends(const Text& page, kelvaro::FriendPageScan& scan) {
  try {
    ListView1->Items().AdoptRows(scan.TakeTexts(), scan.Rows());
  } catch (...) {
    Memo1->SetTextWithoutNul(Text(scan.Page(page)));
    throw;
  }
  Memo1->SetTextWithoutNul(Text(scan.Rest(page)));
}

void TForm1::ListView1SelectItem(QObject* /*Sender*/, kelvaro::ui::ListItem Item, bool /*Selected*/) {
  if (!Item.Selected()) return;
  // While a search runs, the coupon list belongs to the friend being searched.
  if (searching()) return;
  Memo1->SetText(Inventory.Get(Item.SubItems()[0] + u"/inventory/json/753/3"));
  ListView3->Clear();
  AnalysisInventory();
}

// The row was selected by the click or key before: its coupons are already being listed.
void TForm1::ListView1Activate(QObject* /*Sender*/, kelvaro::ui::ListItem Item) {
  kelvaro::ui::OpenInBrowser(Item.SubItems()[0]);
}

// The scanner cuts the buffer only in its own offsets; the buffer gets the rest once, at the
// end, or, when appending a row fails midway, the rest behind the last completed cut. The page
// is read where the buffer holds it: the rest is copied out before the buffer is replaced. The
// buffer's text was cut at its first NUL when it was set, and so is every part of it.
void TForm1::AnalysisInventory() {
  kelvaro::CouponScanner scanner(Memo1->View());
  kelvaro::CouponRow row;
  kelvaro::ui::ListUpdate update(ListView3);
  try {
    while (scanner.next(row)) ListView3->Items().AddRow({row.gameName, row.discount, row.validDate});
  } catch (...) {
    Memo1->SetTextWithoutNul(Text(scanner.rest()));
    throw;
  }
  Memo1->SetTextWithoutNul(Text(scanner.rest()));
}
