// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Friend list refresh and coupon listing: the friend list's handlers and the window methods
// that apply the page scanners to the lists and the working text buffer; and the friend's
// profile page opened in the browser, to ask for a coupon.
#include "app/TForm1.h"

#include "app/Unit1.h"
#include "app/toolkit/Browser.h"
#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"

using kelvaro::Text;

namespace {

// The scanners cut the buffer only in their own offsets; the buffer gets the rest once, at the
// end, or, when appending a row fails midway, the rest behind the last completed cut. The page
// is read where the buffer holds it: the rest is copied out before the buffer is replaced.
template <class Scanner, class Row, class Append>
void ScanIntoList(kelvaro::ui::Memo* buffer, kelvaro::ui::ListView* list, Append append) {
  Scanner scanner(buffer->View());
  Row row;
  kelvaro::ui::ListUpdate update(list);
  try {
    while (scanner.next(row)) append(row);
  } catch (...) {
    buffer->SetText(Text(scanner.rest()));
    throw;
  }
  buffer->SetText(Text(scanner.rest()));
}

}  // namespace

void TForm1::N2Click(QObject* /*Sender*/) {
  ListView1->Clear();
  Memo1->SetText(Friend.Get(ProfileUrl + u"/friends/"));
  AnalysisFriends();
}

void TForm1::AnalysisFriends() {
  // The list copies the row's cells; the scanner refills the same row for the next friend.
  ScanIntoList<kelvaro::FriendScanner, kelvaro::FriendRow>(Memo1, ListView1, [this](const kelvaro::FriendRow& row) {
    ListView1->Items().AddRow({row.nickname, row.profileUrl, row.status});
  });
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

void TForm1::AnalysisInventory() {
  ScanIntoList<kelvaro::CouponScanner, kelvaro::CouponRow>(Memo1, ListView3, [this](const kelvaro::CouponRow& row) {
    ListView3->Items().AddRow({row.gameName, row.discount, row.validDate});
  });
}
