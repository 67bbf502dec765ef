// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// scan_fuzz_seeds <folder>: writes seeds for the scanner fuzzer, pages from the page library
// (tools/pages) in both input forms, so a run starts from the site's markup: friend pages of every
// kind of friend, inventories with cards, private ones, and coupons of three-digit discounts.

#include "tests/support/FuzzInput.h"
#include "tools/pages/Pages.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  using namespace kelvaro::pages;
  using namespace kelvaro::testsupport;
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::vector<std::pair<const char*, kelvaro::Text>> pages = {
      {"friends-3", FriendPage(3)},
      {"inventory-2", Inventory(2)},
      {"inventory-card-first", Inventory({Card(u"Pixel Piracy"), Coupon(u"75", u"Pixel Piracy")})},
      {"inventory-hundred", Inventory({Coupon(u"100", u"Portal 2"), Coupon(u"50", u"Celeste")})},
      {"inventory-private", PrivateInventory()},
      {"inventory-empty", Inventory(std::vector<Item>{})},
  };
  for (const auto& [name, page] : pages) {
    for (const auto& [form, bytes] :
         {std::pair{"raw", RawFuzzInput(page)}, std::pair{"tokens", TokenFuzzInput(page)}}) {
      const std::string path = std::string(argv[1]) + "/seed-" + name + "-" + form;
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "scan_fuzz_seeds: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
