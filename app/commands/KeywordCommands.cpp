// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword list's commands: add, delete the selected row, clear; and a pasted wish list.
#include "app/TForm1.h"

#include "app/toolkit/Dialogs.h"
#include "search/WishList.h"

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

// Each line as "添加" would take it from the prompt: exactly as it reads, within the prompt's bound.
void TForm1::ListView4Paste(QObject* /*Sender*/, kelvaro::Text Text) {
  const std::vector<kelvaro::Text> keywords =
      kelvaro::search::WishListKeywords(Text, static_cast<std::size_t>(kelvaro::ui::kInputBoxMaxLength));
  kelvaro::ui::ListUpdate update(ListView4);
  for (const kelvaro::Text& keyword : keywords) ListView4->Items().AddRow({keyword});
}
