// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the scanner fuzzer turns its bytes into text, and back, for seeds. The first byte picks
// the form: even, raw UTF-16 (two bytes a code unit, low byte first, any value); odd, a token
// stream where each byte below 0x80 is that character and each byte from 0x80 up one of the
// markers or their pieces (RandomDocuments.h), so that the fuzzer reaches the interesting
// arrangements quickly.

#include "tests/support/RandomDocuments.h"
#include "text/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvaro::testsupport {

inline Text DecodeFuzzInput(const std::uint8_t* data, std::size_t size) {
  Text text;
  if (size == 0) return text;
  const bool raw = (data[0] & 1) == 0;
  ++data;
  --size;
  if (raw) {
    for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return text;
  }
  const auto& friends = FriendTokens();
  const auto& coupons = CouponTokens();
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b < 0x80) {
      text += static_cast<char16_t>(b);
    } else {
      const std::size_t k = (b - 0x80) % (friends.size() + coupons.size());
      text += k < friends.size() ? friends[k] : coupons[k - friends.size()];
    }
  }
  return text;
}

inline std::string RawFuzzInput(TextView text) {
  std::string out(1, '\0');
  for (const char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// Markers become their token bytes, the longest first; other code units below 0x80 stand
// for themselves and the rest become '?', so the seed keeps the page's shape in few bytes.
inline std::string TokenFuzzInput(TextView text) {
  std::vector<TextView> tokens(FriendTokens().begin(), FriendTokens().end());
  tokens.insert(tokens.end(), CouponTokens().begin(), CouponTokens().end());
  std::string out(1, '\1');
  for (std::size_t i = 0; i < text.size();) {
    std::size_t best = tokens.size();
    for (std::size_t k = 0; k < tokens.size(); ++k)
      if (text.substr(i, tokens[k].size()) == tokens[k] &&
          (best == tokens.size() || tokens[k].size() > tokens[best].size()))
        best = k;
    if (best < tokens.size()) {
      out += static_cast<char>(0x80 + best);
      i += tokens[best].size();
    } else {
      out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
      ++i;
    }
  }
  return out;
}

}  // namespace kelvaro::testsupport
