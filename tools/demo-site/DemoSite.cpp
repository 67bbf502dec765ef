#include "tools/demo-site/DemoSite.h"

#include <vector>
#include <string_view>
#include <utility>

namespace kelvaro::demo {
namespace {

// The demo user, whose friend page the program reads.
constexpr std::string_view kUserPath = "/id/kelvaro-demo";
constexpr std::string_view kFriendsSuffix = "/friends/";
constexpr std::string_view kInventorySuffix = "/inventory/json/753/3";

struct Coupon {
  const char* discount;  // two digits
  const char* game;
};

// Other things an inventory holds; they carry no "% OFF" and come after the coupons, as
// the site listed the descriptions for this demo's friends.
struct Item {
  const char* name;
  const char* type;
};

struct Friend {
  const char* nickname;
  const char* path;       // "/id/<name>" or "/profiles/<17 digits>"
  const char* persona;    // the class after "friendBlock persona "
  const char* smallText;  // what the small-text span holds
  const char* status;     // the status cell the program makes of it
  bool isPrivate;
  std::vector<Coupon> coupons;
  std::vector<Item> items;
};

// A dozen friends. "Pixel Piracy" and "Hollow Knight" stand at several friends, so a
// search for either finds more than one owner; one friend holds no coupon, one inventory
// is private.
const std::vector<Friend>& Friends() {
  static const std::vector<Friend> friends = {
      {"小明", "/id/xiaoming", "online", "Online", "Online", false,
       {{"75", "Pixel Piracy"}, {"50", "Stardew Valley"}},
       {{"Pixel Piracy Trading Card", "Pixel Piracy Trading Card"}}},
      {"Kelvin", "/profiles/76561198012345678", "offline", "Last Online 3 days ago",
       "Last Online 3 days ago", false, {{"33", "Dust: An Elysian Tail"}}, {}},
      {"像素海盗船长", "/id/pixelcaptain", "in-game",
       "In-Game<br><span class=\"in-game\">Pixel Piracy</span>", "Gaming", false,
       {{"90", "Pixel Piracy"}, {"25", "Hollow Knight"}, {"10", "戴森球计划 Dyson Sphere Program"}},
       {{":pirateflag:", "Pixel Piracy Emoticon"}, {"Ocean Night", "Pixel Piracy Profile Background"}}},
      {"lin_yu", "/profiles/76561198087654321", "online", "Online", "Online", false, {},
       {{"Hollow Knight Trading Card", "Hollow Knight Trading Card"}, {":knight:", "Hollow Knight Emoticon"}}},
      // A status longer than the 40 code units the program reads, without its "</" in
      // reach: the cell shows as much of it as was read.
      {"阿飞 Fei", "/id/afei", "offline", "Last Online 253 days, 7 hours, 12 mins ago",
       "Last Online 253 days, 7 hours, 12 mins a", false,
       {{"40", "三国志14 Romance of the Three Kingdoms XIV"}}, {}},
      {"Moonshade", "/profiles/76561197960287930", "in-game",
       "In-Game<br><span class=\"in-game\">Terraria</span>", "Gaming", false,
       {{"50", "Hollow Knight"}, {"66", "Terraria"}, {"15", "Pixel Piracy"}}, {}},
      {"张伟", "/id/zhangwei", "offline", "Last Online 5 hrs, 2 mins ago",
       "Last Online 5 hrs, 2 mins ago", false, {{"20", "Stardew Valley"}},
       {{"Farmhouse", "Stardew Valley Profile Background"}}},
      {"xXSniperXx", "/profiles/76561198111111111", "offline", "Last Online 12 days ago",
       "Last Online 12 days ago", true, {}, {}},
      {"王小红", "/id/wangxiaohong", "online", "Online", "Online", false,
       {{"30", "Ori and the Blind Forest"}, {"80", "Hollow Knight"}}, {}},
      {"Ruby Rose", "/id/ruby-rose", "offline", "Last Online 1 hrs, 40 mins ago",
       "Last Online 1 hrs, 40 mins ago", false, {{"45", "Celeste"}}, {}},
      {"老陈", "/profiles/76561198222222222", "in-game",
       "In-Game<br><span class=\"in-game\">Stardew Valley</span>", "Gaming", false,
       {{"35", "太吾绘卷 The Scroll Of Taiwu"}}, {}},
      {"Sakura_桜", "/id/sakura", "online", "Online", "Online", false,
       {{"60", "Dust: An Elysian Tail"}, {"70", "Ori and the Blind Forest"}}, {}},
  };
  return friends;
}

const Friend* FindFriend(std::string_view path) {
  for (const Friend& f : Friends())
    if (path == f.path) return &f;
  return nullptr;
}

std::string FriendBlock(const Friend& f, const std::string& base, int index) {
  return "\t\t<div class=\"friendBlock persona " + std::string(f.persona) + "\" data-miniprofile=\"" +
         std::to_string(52001 + index * 37) + "\">\n"
         "\t\t\t<a class=\"friendBlockLinkOverlay\" href=\"" + base + f.path + "\"></a>\n"
         "\t\t\t<div class=\"playerAvatar " + f.persona + "\"><img src=\"" + base +
         "/avatars/" + std::to_string(index + 1) + ".jpg\"></div>\n"
         "\t\t\t<div class=\"friendBlockContent\">" + f.nickname + "<br>\n"
         "\t\t\t\t<span class=\"friendSmallText\">" + f.smallText + "</span>\n"
         "\t\t\t</div>\n"
         "\t\t</div>\n";
}

std::string FriendPageFor(const std::string& base) {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Kelvaro Demo :: Friends</title>\n"
      "<link href=\"" + base + "/css/friends.css\" rel=\"stylesheet\" type=\"text/css\">\n"
      "</head>\n<body>\n"
      "\t<div class=\"profile_small_header\"><a href=\"" + base + std::string(kUserPath) +
      "\">Kelvaro Demo</a> &raquo; Friends</div>\n"
      "\t<div id=\"memberList\">\n";
  for (std::size_t i = 0; i < Friends().size(); ++i) page += FriendBlock(Friends()[i], base, static_cast<int>(i));
  page += "\t</div>\n</body>\n</html>\n";
  return page;
}

std::string InventoryFor(const Friend& f, int index) {
  if (f.isPrivate) return "{\"success\":false,\"Error\":\"This profile is private.\"}";
  const std::size_t count = f.coupons.size() + f.items.size();
  const long long firstAsset = 7400000000LL + index * 1000LL;
  const int firstClass = 180000 + index * 100;
  std::string out = "{\"success\":true,\"rgInventory\":";
  if (count == 0) {
    out += "[]";  // the site wrote an empty map as a list
  } else {
    out += "{";
    for (std::size_t i = 0; i < count; ++i) {
      const std::string asset = std::to_string(firstAsset + static_cast<long long>(i));
      out += (i ? ",\"" : "\"") + asset + "\":{\"id\":\"" + asset + "\",\"classid\":\"" +
             std::to_string(firstClass + static_cast<int>(i)) +
             "\",\"instanceid\":\"0\",\"amount\":\"1\",\"pos\":" + std::to_string(i + 1) + "}";
    }
    out += "}";
  }
  out += ",\"rgCurrency\":[],\"rgDescriptions\":";
  if (count == 0) {
    out += "[]";
  } else {
    out += "{";
    for (std::size_t i = 0; i < count; ++i) {
      const std::string classid = std::to_string(firstClass + static_cast<int>(i));
      std::string name, type, description, action;
      if (i < f.coupons.size()) {
        const Coupon& c = f.coupons[i];
        name = std::string(c.discount) + "% OFF " + c.game;
        type = "Coupon";
        description = "Valid for " + std::string(c.discount) + "% off " + c.game +
                      ". Expires 30 days after it is granted.";
        action = "View in store";
      } else {
        const Item& item = f.items[i - f.coupons.size()];
        name = item.name;
        type = item.type;
        description = "An item from your collection.";
        action = "View in badges";
      }
      out += (i ? ",\"" : "\"") + classid + "_0\":{\"appid\":\"753\",\"classid\":\"" + classid +
             "\",\"instanceid\":\"0\",\"icon_url\":\"demo/" + classid + "\",\"name\":\"" + name +
             "\",\"market_name\":\"" + name + "\",\"market_hash_name\":\"753-" + classid +
             "\",\"type\":\"" + type + "\",\"tradable\":0,\"marketable\":0,"
             "\"descriptions\":[{\"value\":\"" + description + "\",\"color\":\"\"}],"
             "\"actions\":[{\"name\":\"" + action + "\",\"link\":\"http://store.invalid/app/" +
             classid + "\"}]}";
    }
    out += "}";
  }
  out += ",\"more\":false,\"more_start\":false}";
  return out;
}

std::string ProfilePageFor(const std::string& base) {
  return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>Kelvaro Demo</title></head>\n"
         "<body>\n\t<h1>Kelvaro Demo</h1>\n\t<a href=\"" + base + std::string(kUserPath) +
         std::string(kFriendsSuffix) + "\">Friends</a>\n</body>\n</html>\n";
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
  const std::string b = base();
  if (profileUrl.compare(0, b.size(), b) != 0) return {};
  const auto& friends = Friends();
  for (std::size_t i = 0; i < friends.size(); ++i)
    if (profileUrl.substr(b.size()) == friends[i].path) return InventoryFor(friends[i], static_cast<int>(i));
  return {};
}

std::vector<FriendRow> DemoSite::friendRows() const {
  std::vector<FriendRow> rows;
  for (const Friend& f : Friends())
    rows.push_back({FromUtf8(f.nickname), FromUtf8(base() + f.path), FromUtf8(f.status)});
  return rows;
}

std::vector<CouponRow> DemoSite::couponRows(const std::string& profileUrl) const {
  std::vector<CouponRow> rows;
  const std::string b = base();
  if (profileUrl.compare(0, b.size(), b) != 0) return rows;
  if (const Friend* f = FindFriend(std::string_view(profileUrl).substr(b.size())); f && !f->isPrivate)
    for (const Coupon& c : f->coupons) rows.push_back({FromUtf8(c.game), FromUtf8(std::string(c.discount) + "% OFF"), u""});
  return rows;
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
  std::string connection = request.header("Connection");
  for (char& c : connection) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (connection == "close" || (request.version == "HTTP/1.0" && connection != "keep-alive"))
    reply.close = true;
  return reply;
}

}  // namespace kelvaro::demo
