// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Friend pages and inventory documents in the site's markup, built from tables of rows. One
// source for the scanner tests, the benchmarks, the fuzz seeds and the demo site, so that
// every page the program is tried on looks like the pages users met. Qt-free.
//
//   FriendPage(2000)                       a generated page of 2,000 friends (UTF-16)
//   FriendPage(2000, u"http://127.0.0.1:8080")   ...whose profile addresses start there
//   FriendPage({{u"小明", u"http://h/id/xm", u"online", u"Online", u"Online"}})
//   Inventory(500)                         a generated inventory of 500 coupons
//   Inventory({Coupon(u"75", u"Pixel Piracy"), Card(u"Pixel Piracy")})
//   ToUtf8(FriendPage(n))                  the same page as the site sends it (text/Text.h)

#include "text/Text.h"

#include <cstddef>
#include <vector>

namespace kelvaro::pages {

// One friend of a friend page. Every text stands in the page verbatim.
struct Friend {
  Text nickname;    // between "friendBlockContent\">" and "<br>", line breaks and all
  Text profileUrl;  // the friend's profile address, "/id/<name>" or "/profiles/<17 digits>"
  Text persona;     // the class after "friendBlock persona ": "online", "offline", "in-game" or empty
  Text smallText;   // what the small-text span holds, inner markup included
  Text status;      // the status cell the program makes of smallText, as the table writes it
};

struct PageStyle {
  Text lineEnd = u"\r\n";                   // the site sent CR LF or LF
  Text site = u"http://community.example";  // where the stylesheet and the avatars live
  Text title = u"Steam Community :: Friends";
  Text ownerName;  // with ownerUrl: the heading's link to the page's owner; none when empty
  Text ownerUrl;
};

// One friend block, as the older friend page wrote it; index numbers its avatar and
// miniprofile.
Text FriendBlock(const Friend& f, std::size_t index, const PageStyle& style = {});
Text FriendPage(const std::vector<Friend>& friends, const PageStyle& style = {});

// count friends of every kind: Latin, Chinese and mixed nicknames; both address forms, below
// site (no slash at its end); online, offline with a last-online text, and in a game.
std::vector<Friend> Friends(std::size_t count, TextView site = u"http://community.example");
Text FriendPage(std::size_t count, TextView site = u"http://community.example");

// One description of an inventory document: a coupon or any other item kind.
struct Item {
  Text name;  // as it stands in the JSON text, escapes included
  Text type;
  Text description;  // the first description line; none when empty
  Text action = u"View in store";
};

// A coupon's description: its name is the discount, "% OFF ", then the game.
Item Coupon(TextView discount, TextView game);
// Other kinds the site put beside the coupons; they hold no "% OFF".
Item Card(TextView game);
Item Emoticon(TextView name, TextView game);
Item Background(TextView name, TextView game);

// An inventory document with the items' descriptions in the given order and one asset per
// item; index keeps the asset and class ids of different friends apart. No items give the
// empty maps as lists, as the site wrote them.
Text Inventory(const std::vector<Item>& items, std::size_t index = 0);
// count coupons of two-digit discounts for games of every kind, then nothing else.
std::vector<Item> Coupons(std::size_t count);
Text Inventory(std::size_t coupons);
// What a private profile's inventory address answered.
Text PrivateInventory();

}  // namespace kelvaro::pages
