// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Friend pages and inventory documents for the benchmarks, from the page library
// (tools/pages), as UTF-8 bytes the way the site sends them.

#include <cstddef>
#include <string>

namespace kelvaro::bench {

// A friend page with this many friends of every kind; every profile address starts with base
// (no slash at its end).
std::string FriendPage(int friends, const std::string& base);
// As many friends as fit in about this many bytes.
std::string FriendPageOfSize(std::size_t bytes, const std::string& base);
// An inventory document with this many coupons.
std::string InventoryDocument(int coupons);

}  // namespace kelvaro::bench
