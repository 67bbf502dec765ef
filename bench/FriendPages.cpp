// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/FriendPages.h"

#include "text/Text.h"
#include "tools/pages/Pages.h"

#include <vector>

namespace kelvaro::bench {
namespace {

// The library's friends, their profile addresses moved from its example host to base.
std::vector<pages::Friend> Friends(std::size_t count, const std::string& base) {
  const TextView host = u"http://community.example";
  const Text to = FromUtf8(base);
  std::vector<pages::Friend> friends = pages::Friends(count);
  for (auto& f : friends)
    if (TextView(f.profileUrl).substr(0, host.size()) == host) f.profileUrl.replace(0, host.size(), to);
  return friends;
}

}  // namespace

std::string FriendPage(int friends, const std::string& base) {
  return ToUtf8(pages::FriendPage(Friends(static_cast<std::size_t>(friends), base)));
}

std::string FriendPageOfSize(std::size_t bytes, const std::string& base) {
  // Blocks are counted in as long as the page, head and tail included, stays within bytes.
  std::size_t size = ToUtf8(pages::FriendPage(std::vector<pages::Friend>{})).size();
  std::vector<pages::Friend> friends = Friends(bytes / 200 + 1, base);
  std::size_t count = 0;
  while (count < friends.size()) {
    const std::size_t block = ToUtf8(pages::FriendBlock(friends[count], count)).size();
    if (size + block > bytes) break;
    size += block;
    ++count;
  }
  friends.resize(count);
  return ToUtf8(pages::FriendPage(friends));
}

std::string InventoryDocument(int coupons) {
  return ToUtf8(pages::Inventory(static_cast<std::size_t>(coupons)));
}

}  // namespace kelvaro::bench
