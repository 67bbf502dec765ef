// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pages/Pages.h"

#include <initializer_list>

namespace kelvaro::pages {
namespace {

// Appends the pieces to out in order, so a line is built from many views with += alone.
void Append(Text& out, std::initializer_list<TextView> pieces) {
  for (TextView piece : pieces) out += piece;
}

// Friend i takes nickname i % 8, so the names repeat every eight friends.
const char16_t* const kNicknames[] = {u"小明",     u"Kelvin",    u"像素海盗船长", u"lin_yu",
                                      u"阿飞 Fei", u"Moonshade", u"张伟",         u"xXSniperXx"};
// Games are picked by index % 6, both for in-game status lines and for coupons.
const char16_t* const kGames[] = {u"Pixel Piracy",          u"Dust: An Elysian Tail",
                                  u"三国志 Three Kingdoms", u"Stardew Valley",
                                  u"Hollow Knight",         u"戴森球计划 Dyson Sphere Program"};
// An avatar or icon name as the site's media server wrote them.
constexpr TextView kIcon =
    u"IzMF03bk9WpSBq-S-ekoE33L-iLqGFHVaU25ZzQNQcXdB2ozio1RrlIWFK3UfvMYB8UsvjiMXojflsZalyxSh31CIyHz2GZ-"
    u"KuFpPsrTzBG0";

}  // namespace

// data-miniprofile is 40000 plus the index (index 3 gives 40003). The avatar name is the 16
// characters of kIcon that start at index % 40, so friends 40 apart share one. An empty persona
// leaves the block's persona class blank but gives the avatar the class "offline". Every line ends
// in style.lineEnd, so a page can use LF or CR LF.
Text FriendBlock(const Friend& f, std::size_t index, const PageStyle& style) {
  const TextView le = style.lineEnd;
  const Text number = NumberText(static_cast<long long>(40000 + index));
  const TextView avatarClass = f.persona.empty() ? TextView(u"offline") : TextView(f.persona);
  Text out;
  out.reserve(400 + f.nickname.size() + f.profileUrl.size() + f.smallText.size());
  Append(out, {u"\t\t<div class=\"friendBlock persona ",
               f.persona,
               u"\" data-miniprofile=\"",
               number,
               u"\">",
               le,
               u"\t\t\t<a class=\"friendBlockLinkOverlay\" href=\"",
               f.profileUrl,
               u"\"></a>",
               le,
               u"\t\t\t<div class=\"playerAvatar ",
               avatarClass,
               u"\"><img src=\"",
               style.site,
               u"/avatars/",
               kIcon.substr(index % 40, 16),
               u"_medium.jpg\"></div>",
               le,
               u"\t\t\t<div class=\"friendBlockContent\">",
               f.nickname,
               u"<br>",
               le,
               u"\t\t\t\t<span class=\"friendSmallText\">",
               f.smallText,
               u"</span>",
               le,
               u"\t\t\t</div>",
               le,
               u"\t\t</div>",
               le});
  return out;
}

Text FriendPage(const std::vector<Friend>& friends, const PageStyle& style) {
  const TextView le = style.lineEnd;
  Text page;
  page.reserve(600 + friends.size() * 480);
  Append(page, {u"<!DOCTYPE html>",
                le,
                u"<html>",
                le,
                u"<head>",
                le,
                u"<meta charset=\"utf-8\">",
                le,
                u"<title>",
                style.title,
                u"</title>",
                le,
                u"<link href=\"",
                style.site,
                u"/css/friends.css\" rel=\"stylesheet\" type=\"text/css\">",
                le,
                u"</head>",
                le,
                u"<body>",
                le});
  // The owner line with its link is written only when ownerUrl is set.
  if (!style.ownerUrl.empty())
    Append(page, {u"\t<div class=\"profile_small_header\"><a href=\"", style.ownerUrl, u"\">",
                  style.ownerName, u"</a> &raquo; Friends</div>", le});
  Append(page, {u"\t<div id=\"memberList\">", le});
  // Each block gets its position in the list as its index, which fixes its number and its avatar.
  for (std::size_t i = 0; i < friends.size(); ++i) page += FriendBlock(friends[i], i, style);
  Append(page, {u"\t</div>", le, u"</body>", le, u"</html>", le});
  return page;
}

// Profile addresses alternate. Odd i gets a numeric /profiles/ path (i = 3 gives 76561198000000000
// + 3 × 7919 = 76561198000023757), and even i gets /id/player followed by i. Status cycles with i
// % 3 through online, offline and in-game, so i = 4 is offline with "Last Online 5 days ago".
std::vector<Friend> Friends(std::size_t count, TextView site) {
  std::vector<Friend> friends;
  friends.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Friend f;
    f.nickname = kNicknames[i % 8];
    f.profileUrl = Text(site);
    f.profileUrl += i % 2
                        ? u"/profiles/" + NumberText(76561198000000000LL + static_cast<long long>(i) * 7919LL)
                        : u"/id/player" + NumberText(static_cast<long long>(i));
    switch (i % 3) {
      case 0:
        f.persona = u"online";
        f.smallText = f.status = u"Online";
        break;
      case 1:
        f.persona = u"offline";
        f.smallText = f.status =
            u"Last Online " + NumberText(static_cast<long long>(i % 300 + 1)) + u" days ago";
        break;
      default:
        f.persona = u"in-game";
        // The in-game small text carries markup and the game name, while status is the plain word
        // "Gaming"; for the other two cases both are the same string.
        f.smallText = u"In-Game<br><span class=\"in-game\">" + Text(kGames[i % 6]) + u"</span>";
        f.status = u"Gaming";
        break;
    }
    friends.push_back(std::move(f));
  }
  return friends;
}

// A default style with only the site set; the same site also prefixes every profile address.
Text FriendPage(std::size_t count, TextView site) {
  PageStyle style;
  style.site = Text(site);
  return FriendPage(Friends(count, site), style);
}

// Item fields go in the order name, type, description, action, which is how Inventory reads them.
// Discount "75" gives a name of "75% OFF " followed by the game.
Item Coupon(TextView discount, TextView game) {
  return {Text(discount) + u"% OFF " + Text(game), u"Coupon",
          u"Valid for " + Text(discount) + u"% off " + Text(game) + u". Expires 30 days after it is granted.",
          u"View in store"};
}

// For a card, name and type are the same text.
Item Card(TextView game) {
  const Text name = Text(game) + u" Trading Card";
  return {name, name, u"Card 3 of 8", u"View badge progress"};
}

Item Emoticon(TextView name, TextView game) {
  return {Text(name), Text(game) + u" Emoticon", u"An emoticon for your chats.", u"View badge progress"};
}

Item Background(TextView name, TextView game) {
  return {Text(name), Text(game) + u" Profile Background", u"A background for your profile.",
          u"View badge progress"};
}

// index keeps the ids of different inventories apart. Index 2 starts asset ids at 7420000000 and
// class ids at 20100000; item i adds i to each and gets pos i + 1. Each description key is the
// class id plus "_0", matching the item's instanceid of 0.
Text Inventory(const std::vector<Item>& items, std::size_t index) {
  const long long firstAsset = 7400000000LL + static_cast<long long>(index) * 10000000LL;
  const long long firstClass = 100000LL + static_cast<long long>(index) * 10000000LL;
  Text out;
  out.reserve(100 + items.size() * 760);
  out += u"{\"success\":true,\"rgInventory\":";
  // An empty inventory writes [] rather than {} for both tables.
  if (items.empty()) {
    out += u"[]";
  } else {
    out += u"{";
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Text asset = NumberText(firstAsset + static_cast<long long>(i));
      Append(out, {i ? u",\"" : u"\"", asset, u"\":{\"id\":\"", asset, u"\",\"classid\":\"",
                   NumberText(firstClass + static_cast<long long>(i)),
                   u"\",\"instanceid\":\"0\",\"amount\":\"1\",\"pos\":",
                   NumberText(static_cast<long long>(i + 1)), u"}"});
    }
    out += u"}";
  }
  out += u",\"rgCurrency\":[],\"rgDescriptions\":";
  if (items.empty()) {
    out += u"[]";
  } else {
    out += u"{";
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      const Text cls = NumberText(firstClass + static_cast<long long>(i));
      Append(out, {i ? u",\"" : u"\"", cls, u"_0\":{\"appid\":\"753\",\"classid\":\"", cls,
                   u"\",\"instanceid\":\"0\",\"icon_url\":\"", kIcon, u"\",\"name\":\"", item.name,
                   u"\",\"market_name\":\"", item.name, u"\",\"market_hash_name\":\"753-", cls,
                   u"\",\"type\":\"", item.type, u"\",\"tradable\":0,\"marketable\":0,\"descriptions\":["});
      // An item with no description gets an empty descriptions array.
      if (!item.description.empty()) Append(out, {u"{\"value\":\"", item.description, u"\",\"color\":\"\"}"});
      Append(out, {u"],\"actions\":[{\"name\":\"", item.action, u"\",\"link\":\"http://store.example/app/",
                   cls, u"\"}]}"});
    }
    out += u"}";
  }
  out += u",\"more\":false,\"more_start\":false}";
  return out;
}

// Discounts run from 10 to 89 and then repeat. Coupon i gets 10 + i % 80, so i = 85 gives 15% with
// game 85 % 6 = 1.
std::vector<Item> Coupons(std::size_t count) {
  std::vector<Item> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    items.push_back(Coupon(NumberText(static_cast<long long>(10 + i % 80)), kGames[i % 6]));
  return items;
}

Text Inventory(std::size_t coupons) { return Inventory(Coupons(coupons)); }

// A reply with success false and no item tables, served in place of an inventory.
Text PrivateInventory() { return u"{\"success\":false,\"Error\":\"This profile is private.\"}"; }

}  // namespace kelvaro::pages
