// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/demo-site/DemoSite.h"

#include "text/Ascii.h"
#include "tools/pages/Pages.h"

#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro::demo {
namespace {

using pages::Item;

// The demo user, whose friend page the program reads.
constexpr std::string_view kUserPath = "/id/kelvaro-demo";
constexpr std::string_view kFriendsSuffix = "/friends/";
constexpr std::string_view kInventorySuffix = "/inventory/json/753/3";

struct Coupon {
  const char16_t* discount;  // two digits
  const char16_t* game;
};

struct Friend {
  const char16_t* nickname;
  const char16_t* path;       // "/id/<name>" or "/profiles/<17 digits>"
  const char16_t* persona;    // the class after "friendBlock persona "
  const char16_t* smallText;  // what the small-text span holds
  const char16_t* status;     // the status cell the program makes of it
  bool isPrivate;
  std::vector<Coupon> coupons;
  // Other things the inventory holds; they carry no "% OFF" and come after the coupons, as
  // the site listed the descriptions for this demo's friends.
  std::vector<Item> items;
};

// A dozen friends: the one table the pages, the rows the tests expect and the end-to-end
// test's expectations (kelvaro-demo-site --table) all come from. "Pixel Piracy" and "Hollow
// Knight" stand at several friends, so a search for either finds more than one owner; one
// friend holds no coupon, one inventory is private.
const std::vector<Friend>& Friends() {
  using pages::Background;
  using pages::Card;
  using pages::Emoticon;
  static const std::vector<Friend> friends = {
      {u"小明",
       u"/id/xiaoming",
       u"online",
       u"Online",
       u"Online",
       false,
       {{u"75", u"Pixel Piracy"}, {u"50", u"Stardew Valley"}},
       {Card(u"Pixel Piracy")}},
      {u"Kelvin",
       u"/profiles/76561198012345678",
       u"offline",
       u"Last Online 3 days ago",
       u"Last Online 3 days ago",
       false,
       {{u"33", u"Dust: An Elysian Tail"}},
       {}},
      {u"像素海盗船长",
       u"/id/pixelcaptain",
       u"in-game",
       u"In-Game<br><span class=\"in-game\">Pixel Piracy</span>",
       u"Gaming",
       false,
       {{u"90", u"Pixel Piracy"}, {u"25", u"Hollow Knight"}, {u"10", u"戴森球计划 Dyson Sphere Program"}},
       {Emoticon(u":pirateflag:", u"Pixel Piracy"), Background(u"Ocean Night", u"Pixel Piracy")}},
      {u"lin_yu",
       u"/profiles/76561198087654321",
       u"online",
       u"Online",
       u"Online",
       false,
       {},
       {Card(u"Hollow Knight"), Emoticon(u":knight:", u"Hollow Knight")}},
      // A status longer than the 40 code units the program reads, without its "</" in
      // reach: the cell shows as much of it as was read.
      {u"阿飞 Fei",
       u"/id/afei",
       u"offline",
       u"Last Online 253 days, 7 hours, 12 mins ago",
       u"Last Online 253 days, 7 hours, 12 mins a",
       false,
       {{u"40", u"三国志14 Romance of the Three Kingdoms XIV"}},
       {}},
      {u"Moonshade",
       u"/profiles/76561197960287930",
       u"in-game",
       u"In-Game<br><span class=\"in-game\">Terraria</span>",
       u"Gaming",
       false,
       {{u"50", u"Hollow Knight"}, {u"66", u"Terraria"}, {u"15", u"Pixel Piracy"}},
       {}},
      {u"张伟",
       u"/id/zhangwei",
       u"offline",
       u"Last Online 5 hrs, 2 mins ago",
       u"Last Online 5 hrs, 2 mins ago",
       false,
       {{u"20", u"Stardew Valley"}},
       {Background(u"Farmhouse", u"Stardew Valley")}},
      {u"xXSniperXx",
       u"/profiles/76561198111111111",
       u"offline",
       u"Last Online 12 days ago",
       u"Last Online 12 days ago",
       true,
       {},
       {}},
      {u"王小红",
       u"/id/wangxiaohong",
       u"online",
       u"Online",
       u"Online",
       false,
       {{u"30", u"Ori and the Blind Forest"}, {u"80", u"Hollow Knight"}},
       {}},
      {u"Ruby Rose",
       u"/id/ruby-rose",
       u"offline",
       u"Last Online 1 hrs, 40 mins ago",
       u"Last Online 1 hrs, 40 mins ago",
       false,
       {{u"45", u"Celeste"}},
       {}},
      {u"老陈",
       u"/profiles/76561198222222222",
       u"in-game",
       u"In-Game<br><span class=\"in-game\">Stardew Valley</span>",
       u"Gaming",
       false,
       {{u"35", u"太吾绘卷 The Scroll Of Taiwu"}},
       {}},
      {u"Sakura_桜",
       u"/id/sakura",
       u"online",
       u"Online",
       u"Online",
       false,
       {{u"60", u"Dust: An Elysian Tail"}, {u"70", u"Ori and the Blind Forest"}},
       {}},
  };
  return friends;
}

// The friend whose profile address is base followed by its path; none for another address.
const Friend* FindFriend(const std::string& base, const std::string& profileUrl,
                         std::size_t* index = nullptr) {
  if (profileUrl.compare(0, base.size(), base) != 0) return nullptr;
  const Text path = FromUtf8(std::string_view(profileUrl).substr(base.size()));
  const auto& friends = Friends();
  for (std::size_t i = 0; i < friends.size(); ++i) {
    if (path != friends[i].path) continue;
    if (index) *index = i;
    return &friends[i];
  }
  return nullptr;
}

Text DiscountCell(const Coupon& c) { return Text(c.discount) + u"% OFF"; }

std::string FriendPageFor(const std::string& base) {
  const Text site = FromUtf8(base);
  pages::PageStyle style;
  style.lineEnd = u"\n";
  style.site = site;
  style.title = u"Kelvaro Demo :: Friends";
  style.ownerName = u"Kelvaro Demo";
  style.ownerUrl = site + FromUtf8(kUserPath);
  std::vector<pages::Friend> friends;
  for (const Friend& f : Friends())
    friends.push_back({f.nickname, site + f.path, f.persona, f.smallText, f.status});
  return ToUtf8(pages::FriendPage(friends, style));
}

std::string InventoryFor(const Friend& f, std::size_t index) {
  if (f.isPrivate) return ToUtf8(pages::PrivateInventory());
  std::vector<Item> items;
  for (const Coupon& c : f.coupons) items.push_back(pages::Coupon(c.discount, c.game));
  items.insert(items.end(), f.items.begin(), f.items.end());
  return ToUtf8(pages::Inventory(items, index));
}

// A JSON string of UTF-8 text.
std::string JsonString(TextView text) {
  std::string out = "\"";
  for (const char c : ToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (ascii::IsControl(c)) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[(c >> 4) & 15];
      out += hex[c & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string ProfilePageFor(const std::string& base) {
  return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>Kelvaro Demo</title></head>\n"
         "<body>\n\t<h1>Kelvaro Demo</h1>\n\t<a href=\"" +
         base + std::string(kUserPath) + std::string(kFriendsSuffix) + "\">Friends</a>\n</body>\n</html>\n";
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string SessionId() {
  static const std::string id = [] {
    // Fixed per run of the site, like a session the site hands out once.
    static const char hex[] = "0123456789abcdef";
    std::string s;
    unsigned value = 0x5eed1234u;
    for (int i = 0; i < 24; ++i) {
      value = value * 1103515245u + 12345u;
      s += hex[(value >> 16) & 15];
    }
    return s;
  }();
  return id;
}

}  // namespace

DemoSite::DemoSite(std::uint16_t port, Listener listener)
    : listener_(std::move(listener)),
      server_([this](const httpd::Request& request) { return answer(request); }, port) {}

std::string DemoSite::profileUrl() const { return base() + std::string(kUserPath); }

std::string DemoSite::friendPage() const { return FriendPageFor(base()); }

std::string DemoSite::inventory(const std::string& profileUrl) const {
  std::size_t index = 0;
  const Friend* f = FindFriend(base(), profileUrl, &index);
  return f ? InventoryFor(*f, index) : std::string();
}

std::vector<FriendRow> DemoSite::friendRows() const {
  const Text site = FromUtf8(base());
  std::vector<FriendRow> rows;
  for (const Friend& f : Friends()) rows.push_back({f.nickname, site + f.path, f.status});
  return rows;
}

std::vector<CouponRow> DemoSite::couponRows(const std::string& profileUrl) const {
  std::vector<CouponRow> rows;
  if (const Friend* f = FindFriend(base(), profileUrl); f && !f->isPrivate)
    for (const Coupon& c : f->coupons) rows.push_back({c.game, DiscountCell(c), u""});
  return rows;
}

std::vector<std::string> FriendPaths() {
  std::vector<std::string> paths;
  for (const Friend& f : Friends()) paths.push_back(ToUtf8(f.path));
  return paths;
}

std::string FriendTableJson() {
  std::string out = "{\"user\":" + JsonString(FromUtf8(kUserPath)) + ",\"friends\":[";
  const auto& friends = Friends();
  for (std::size_t i = 0; i < friends.size(); ++i) {
    const Friend& f = friends[i];
    out += i ? ",\n" : "\n";
    out += "{\"nickname\":" + JsonString(f.nickname) + ",\"path\":" + JsonString(f.path) +
           ",\"status\":" + JsonString(f.status) + ",\"private\":" + (f.isPrivate ? "true" : "false") +
           ",\"coupons\":[";
    // A private inventory shows no coupons, whatever the table holds for it.
    if (!f.isPrivate)
      for (std::size_t k = 0; k < f.coupons.size(); ++k)
        out += (k ? "," : "") + std::string("{\"game\":") + JsonString(f.coupons[k].game) +
               ",\"discount\":" + JsonString(DiscountCell(f.coupons[k])) + "}";
    out += "]}";
  }
  return out + "\n]}\n";
}

httpd::Reply DemoSite::answer(const httpd::Request& request) const {
  if (listener_) listener_(request);
  std::string_view path = request.target;
  path = path.substr(0, path.find('?'));

  const std::string cookie = "Set-Cookie: sessionid=" + SessionId() + "; Path=/";
  std::string body;
  std::string type;
  if (path == std::string(kUserPath) + std::string(kFriendsSuffix)) {
    body = friendPage();
    type = "text/html; charset=utf-8";
  } else if (path == kUserPath || path == std::string(kUserPath) + "/") {
    body = ProfilePageFor(base());
    type = "text/html; charset=utf-8";
  } else if (EndsWith(path, kInventorySuffix)) {
    body = inventory(base() + std::string(path.substr(0, path.size() - kInventorySuffix.size())));
    type = "application/json; charset=utf-8";
  }

  httpd::Reply reply;
  if (request.method != "GET" || body.empty()) {
    reply = httpd::Status("HTTP/1.1 404 Not Found", "Not Found",
                          {"Content-Type: text/plain; charset=utf-8", cookie});
  } else {
    // Chunks of a few kilobytes, as the site's front ends sent them.
    reply = httpd::Chunked(std::move(body), 4096, type, {cookie});
  }
  // Keep-alive unless the client asked to close.
  const std::string connection = request.header("Connection");
  if (ascii::EqualNoCase(connection, "close") ||
      (request.version == "HTTP/1.0" && !ascii::EqualNoCase(connection, "keep-alive")))
    reply.close = true;
  return reply;
}

}  // namespace kelvaro::demo
