// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the friend scanner must find in a friend page of the page library.

#include "scan/FriendScanner.h"
#include "tools/pages/Pages.h"

#include <vector>

namespace kelvaro::testsupport {

// The friend rows the table stands for: nickname, profile address, status.
inline std::vector<FriendRow> Rows(const std::vector<pages::Friend>& friends) {
  std::vector<FriendRow> rows;
  rows.reserve(friends.size());
  for (const pages::Friend& f : friends) rows.push_back({f.nickname, f.profileUrl, f.status});
  return rows;
}

}  // namespace kelvaro::testsupport
