// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's text: UTF-16 code units, 1-based positions, lengths in code units.
// Everything the window shows and everything fetched from the site is held this way.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvaro {

using Text = std::u16string;
using TextView = std::u16string_view;

// 1-based position of the first occurrence of pattern in text, comparing code units
// exactly; 0 when pattern is empty, text is empty or pattern does not occur.
std::ptrdiff_t Position(TextView pattern, TextView text);

// The part of text that starts at 1-based index and is at most count code units long.
// An index below 1 counts as 1 without shortening count, so Slice(t, -1, 2) is the first
// two code units; an index past the end or a negative count gives the empty text.
Text Slice(TextView text, std::ptrdiff_t index, std::ptrdiff_t count);

// The same cut as a view into text, for scanners that must not copy; inline, since they
// cut several cells a row.
inline TextView SliceView(TextView text, std::ptrdiff_t index, std::ptrdiff_t count) {
  const auto length = static_cast<std::ptrdiff_t>(text.size());
  if (count < 0 || index > length) return {};
  if (index < 1) index = 1;
  const std::ptrdiff_t start = index - 1;
  const std::ptrdiff_t take = count < length - start ? count : length - start;
  return TextView(text.data() + start, static_cast<std::size_t>(take));
}

// Replaces text with a copy of with in the storage text already has, so a row refilled pass
// after pass stops allocating; with must not view text itself (assign's check for that
// costs a scanner a tenth of its time).
inline void Refill(Text& text, TextView with) {
  text.clear();
  text.append(with.data(), with.size());
}

// UTF-8 <-> UTF-16. Malformed UTF-8 becomes U+FFFD; lone surrogates become U+FFFD in UTF-8.
Text FromUtf8(std::string_view utf8);
std::string ToUtf8(TextView text);

// Whole-number text: decimal digits, no separators.
Text NumberText(long long value);

// 0-based index of the first code unit equal to unit, or TextView::npos. Eight units at a
// time where SSE2 is there: the working text looks for a NUL across pages of many megabytes.
std::size_t FindUnit(TextView text, char16_t unit);

}  // namespace kelvaro
