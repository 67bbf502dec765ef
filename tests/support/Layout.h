// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scanner inputs built by position, for cases that follow one offset at a time.

#include "text/Text.h"

#include <initializer_list>
#include <utility>

namespace kelvaro::testsupport {

// length code units, each distinct (CJK code points counting up from U+4E00, part of no
// marker), so that a cell cut one unit off shows at once; then each piece written over
// the filler at its 1-based position.
inline Text Layout(std::size_t length, std::initializer_list<std::pair<std::size_t, TextView>> pieces) {
  Text out;
  for (std::size_t i = 0; i < length; ++i) out += static_cast<char16_t>(0x4E00 + i);
  for (const auto& [position, piece] : pieces) out.replace(position - 1, piece.size(), piece);
  return out;
}

// Buffer positions first to last, 1-based and inclusive, read without Slice.
inline Text Span(const Text& buffer, std::size_t first, std::size_t last) {
  return buffer.substr(first - 1, last - first + 1);
}

}  // namespace kelvaro::testsupport
