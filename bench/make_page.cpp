// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one benchmark page to a file and prints its sizes as JSON, so that a server outside
// the measured processes (nginx) can serve it:
//   make_page friends <count> <base> <file>
//   make_page bytes <bytes> <base> <file>
//   make_page inventory <coupons> <file>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/FriendPages.h"
#include "text/Text.h"

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  std::string page, file;
  if ((kind == "friends" || kind == "bytes") && argc == 5) {
    page = kind == "friends" ? kelvaro::bench::FriendPage(std::atoi(argv[2]), argv[3])
                             : kelvaro::bench::FriendPageOfSize(std::strtoull(argv[2], nullptr, 10), argv[3]);
    file = argv[4];
  } else if (kind == "inventory" && argc == 4) {
    page = kelvaro::bench::InventoryDocument(std::atoi(argv[2]));
    file = argv[3];
  } else {
    std::fprintf(stderr, "usage: make_page friends|bytes <n> <base> <file> | inventory <n> <file>\n");
    return 2;
  }
  std::ofstream out(file, std::ios::binary);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "make_page: cannot write %s\n", file.c_str());
    return 1;
  }
  // Friend blocks counted by their marker, as the scanner will find them.
  std::size_t friends = 0;
  for (auto at = page.find("friendBlock persona "); at != std::string::npos; at = page.find("friendBlock persona ", at + 1))
    ++friends;
  // The last friend's profile address, as the list's last row will show it: what the scanner
  // cuts between the block's address marker and its end marker.
  std::string last;
  if (friends) {
    const std::size_t block = page.rfind("friendBlock persona ");
    const std::size_t at = page.find("\" href=\"", block);
    const std::size_t end = at == std::string::npos ? at : page.find("\"></a", at);
    if (end != std::string::npos) last = page.substr(at + 8, end - at - 8);
  }
  std::printf("{\"bytes\": %zu, \"units\": %zu, \"friends\": %zu, \"last_profile\": \"%s\"}\n", page.size(),
              kelvaro::FromUtf8(page).size(), friends, last.c_str());
  return 0;
}
