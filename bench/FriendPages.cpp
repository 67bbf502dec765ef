#include "bench/FriendPages.h"

namespace kelvaro::bench {
namespace {

const char kHead[] = "<html><body>\r\n";
const char kTail[] = "</body></html>\r\n";

// One friend in the site's older layout. Built by appending: GCC 12 warns falsely (-Wrestrict)
// on long chains of string concatenation.
void AppendFriend(std::string& s, int i, const std::string& base) {
  const std::string n = std::to_string(i);
  s += "<div class=\"friendBlock persona online\" data-miniprofile=\"";
  s += n;
  s += "\">\r\n\t<a class=\"friendBlockLinkOverlay\" href=\"";
  s += base;
  s += "/profiles/";
  s += std::to_string(76561198000000000LL + i);
  s += "\"></a>\r\n\t<div class=\"playerAvatar online\"><img src=\"http://cdn.example/avatar.jpg\"></div>\r\n";
  s += "\t<div class=\"friendBlockContent\">\r\n\t\t\xE5\xA5\xBD\xE5\x8F\x8B Friend ";  // 好友
  s += n;
  s += "<br>\r\n\t\t<span class=\"friendSmallText\">Last Online 3 days ago</span>\r\n\t</div>\r\n</div>\r\n";
}

}  // namespace

std::string FriendPage(int friends, const std::string& base) {
  std::string page = kHead;
  for (int i = 0; i < friends; ++i) AppendFriend(page, i, base);
  return page + kTail;
}

std::string FriendPageOfSize(std::size_t bytes, const std::string& base) {
  std::string page = kHead;
  std::string block;
  for (int i = 0;; ++i) {
    block.clear();
    AppendFriend(block, i, base);
    if (page.size() + block.size() + sizeof(kTail) - 1 > bytes) break;
    page += block;
  }
  return page + kTail;
}

std::string InventoryDocument(int coupons) {
  std::string doc = R"({"success":true,"rgInventory":{},"rgDescriptions":{)";
  for (int c = 0; c < coupons; ++c) {
    if (c) doc += ",";
    const std::string game = "Game " + std::to_string(c);
    doc += "\"";
    doc += std::to_string(1000 + c);
    doc += "_0\":{\"appid\":\"753\",\"name\":\"50% OFF ";
    doc += game;
    doc += "\",\"market_name\":\"";
    doc += game;
    doc += " Coupon\",\"type\":\"Coupon\",\"descriptions\":[]}";
  }
  return doc + "},\"more\":false}";
}

}  // namespace kelvaro::bench
