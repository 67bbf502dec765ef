// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword list's commands: add, delete the selected row, clear.
#include "app/TForm1.h"

#include "app/toolkit/Dialogs.h"

using kelvaro::ui::ListItem;

void TForm1::N4Click(QObject* /*Sender*/) {
  ListItem item = ListView4->Items().Add();
  item.SetCaption(kelvaro::ui::InputBox(u"请输入关键字", u"比如Pixel Piracy", u"Pixel Piracy"));
}

void TForm1::N5Click(QObject* /*Sender*/) {
  if (ListView4->SelCount() == 0) return;
  ListView4->Selected().Delete();
}

void TForm1::N6Click(QObject* /*Sender*/) { ListView4->Clear(); }
