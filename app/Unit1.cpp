// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"

#include "app/TForm1.h"
#include "app/toolkit/Dialogs.h"

TForm1* Form1 = nullptr;
kelvaro::Text ProfileUrl;

const kelvaro::Text kBaseAddress = u"http://steamcommunity.com";
const kelvaro::Text kDefaultProfileUrl = kBaseAddress + u"/profiles/76561197960287930/";

// Settings: the prompt always opens with the fixed default, and its result is stored exactly as
// given; cancelling gives the default, which then replaces an address entered earlier.
void TForm1::N1Click(QObject* /*Sender*/) {
  ProfileUrl = kelvaro::ui::InputBox(u"输入个人资料页面",
                                     u"比如" + kBaseAddress + u"/profiles/xxxxxxx" + u"或" + kBaseAddress + u"/id/xxxxxxx",
                                     kDefaultProfileUrl);
}
