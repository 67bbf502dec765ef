// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Documents made of the scanners' markers, pieces of them and noise, for comparing the
// scanners with their rules read step by step. Noise covers what a page can carry:
// Latin and Chinese text, surrogate pairs, lone surrogates, control codes (never NUL, which
// the buffer cannot hold), digits and the markers' own characters.

#include "text/Text.h"

#include <cstdint>
#include <random>
#include <vector>

namespace kelvaro::testsupport {

// The friend page's markers, whole, cut short, doubled up and run together.
inline const std::vector<Text>& FriendTokens() {
  static const std::vector<Text> tokens = {u"friendBlock persona ",
                                           u"friendSmallText",
                                           u"Content\">",
                                           u"<br>",
                                           u"\" href=\"",
                                           u"\"></a",
                                           u"in-game",
                                           u"</",
                                           u"friendBlock persona",
                                           u"friendBlock",
                                           u"friendSmall",
                                           u"friend",
                                           u"Content\"",
                                           u"<br",
                                           u"\" href=",
                                           u"\"></",
                                           u"in-gam",
                                           u"In-Game",
                                           u"<",
                                           u"\"",
                                           u">",
                                           u"\">",
                                           u"friendBlock persona friendSmallText",
                                           u"friendSmallText\">",
                                           u"<div class=\"friendBlock persona online\">",
                                           u"<div class=\"friendBlockContent\">",
                                           u"<span class=\"friendSmallText\">",
                                           u"</span>",
                                           u"\r\n\t\t"};
  return tokens;
}

// The inventory's markers, likewise, and a market name that opens with a three-digit discount.
inline const std::vector<Text>& CouponTokens() {
  static const std::vector<Text> tokens = {u"% OFF",
                                           u"\",\"market_name\"",
                                           u"% OF",
                                           u"%",
                                           u" OFF",
                                           u"OFF",
                                           u"\",\"market_name",
                                           u"market_name\"",
                                           u"\"name\":\"",
                                           u"75% OFF ",
                                           u"5",
                                           u"100",
                                           u"% OFF\",\"market_name\"",
                                           u"\",\"market_name\":\"",
                                           u"\",\"market_hash_name\":\"",
                                           u"\"},\"",
                                           u"{\"success\":true,",
                                           u"\",\"market_name\":\"100% OFF",
                                           u"100% OFF ",
                                           u"\":\"100"};
  return tokens;
}

// Noise of 0 to maxLength code units.
inline Text Noise(std::mt19937& rng, int maxLength) {
  std::uniform_int_distribution<int> length(0, maxLength);
  std::uniform_int_distribution<int> kind(0, 9);
  Text out;
  for (int n = length(rng); n > 0; --n) {
    switch (kind(rng)) {
      case 0:
        out += static_cast<char16_t>(std::uniform_int_distribution<int>(1, 0x1F)(rng));
        break;
      case 1:
        out += static_cast<char16_t>(std::uniform_int_distribution<int>(0x4E00, 0x9FFF)(rng));
        break;
      case 2: {  // a well-formed surrogate pair
        const auto cp = std::uniform_int_distribution<std::uint32_t>(0x10000, 0x10FFFF)(rng) - 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        break;
      }
      case 3:
        out += static_cast<char16_t>(std::uniform_int_distribution<int>(0xD800, 0xDFFF)(rng));
        break;
      case 4:
        out += static_cast<char16_t>(std::uniform_int_distribution<int>(0x80, 0xFFFF)(rng) | 0x80);
        break;
      case 5:
        out += static_cast<char16_t>(u'0' + std::uniform_int_distribution<int>(0, 9)(rng));
        break;
      default:
        out += static_cast<char16_t>(std::uniform_int_distribution<int>(0x20, 0x7E)(rng));
        break;
    }
  }
  return out;
}

// A document of tokens and noise; sometimes it starts or ends right at a marker, or ends
// in the middle of one.
inline Text RandomDocument(std::mt19937& rng, const std::vector<Text>& tokens, int pieces, int noiseLength) {
  std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
  std::uniform_int_distribution<int> coin(0, 3);
  Text out;
  if (coin(rng) != 0) out += Noise(rng, noiseLength);
  for (int i = std::uniform_int_distribution<int>(0, pieces)(rng); i > 0; --i) {
    out += tokens[coin(rng) == 0 ? 0 : pick(rng)];
    if (coin(rng) != 0) out += Noise(rng, noiseLength);
  }
  if (coin(rng) == 0) {
    const Text& last = tokens[pick(rng)];
    out += last.substr(0, std::uniform_int_distribution<std::size_t>(0, last.size())(rng));
  }
  return out;
}

// A document of records, each the given markers in their proper order with noise between
// them, where now and then a marker is left out, two change places or a stray token from
// the palette slips in: mostly well-formed, so that cells come out non-empty, yet every
// misplacement occurs.
inline Text RandomRecords(std::mt19937& rng, const std::vector<Text>& record, const std::vector<Text>& tokens,
                          int records, int noiseLength) {
  std::uniform_int_distribution<int> chance(0, 11);
  std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
  Text out = Noise(rng, noiseLength);
  for (int r = std::uniform_int_distribution<int>(0, records)(rng); r > 0; --r) {
    std::vector<Text> parts = record;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
      if (chance(rng) == 0) std::swap(parts[i], parts[i + 1]);
    for (const Text& part : parts) {
      const int roll = chance(rng);
      if (roll != 0) out += part;
      if (roll == 1) out += tokens[pick(rng)];
      out += Noise(rng, noiseLength);
    }
  }
  return out;
}

inline const std::vector<Text>& FriendRecord() {
  static const std::vector<Text> record = {
      u"friendBlock persona ", u"\" href=\"", u"\"></a",  u"Content\">", u"<br>",
      u"friendSmallText",      u"\">",        u"in-game", u"</"};
  return record;
}

inline const std::vector<Text>& CouponRecord() {
  static const std::vector<Text> record = {u"\"name\":\"",        u"% OFF", u" ",
                                           u"\",\"market_name\"", u":\"",   u"% OFF"};
  return record;
}

}  // namespace kelvaro::testsupport
