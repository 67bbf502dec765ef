// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A wish list pasted into the keyword list: one keyword per line, as a note or a spreadsheet
// column gives it.

#include "text/Text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kelvaro::search {

// Every non-empty line of text, in order, exactly as it reads without its line break (LF, CR LF
// or CR), each cut to its first maxLength code units.
inline std::vector<Text> WishListKeywords(TextView text, std::size_t maxLength) {
  std::vector<Text> keywords;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == TextView::npos) end = text.size();
    if (end > start) keywords.emplace_back(text.substr(start, std::min(end - start, maxLength)));
    start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  }
  return keywords;
}

}  // namespace kelvaro::search
