// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The match rule alone: which keyword finds which game name.
#include "search/Match.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct MatchCase {
  const char* name;
  const char16_t* keyword;
  const char16_t* gameName;
  bool matches;
};

class KeywordMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(KeywordMatch, FollowsTheRule) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(kelvaro::search::KeywordMatches(c.keyword, c.gameName), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordMatch,
    ::testing::Values(MatchCase{"Equal", u"Pixel Piracy", u"Pixel Piracy", true},
                      MatchCase{"InsideLongerName", u"Pixel Piracy", u"Pixel Piracy - Soundtrack", true},
                      MatchCase{"AtTheEnd", u"Piracy", u"Pixel Piracy", true},
                      MatchCase{"OtherLetterCase", u"Pixel Piracy", u"pixel piracy", false},
                      MatchCase{"KeywordLonger", u"Pixel Piracy 2", u"Pixel Piracy", false},
                      MatchCase{"BlanksCount", u" Pixel", u"Pixel Piracy", false},
                      MatchCase{"EmptyKeywordEmptyName", u"", u"", true},
                      MatchCase{"EmptyKeywordOtherName", u"", u"Pixel Piracy", false},
                      MatchCase{"KeywordOnEmptyName", u"Pixel", u"", false},
                      MatchCase{"OccursTwiceStillOneMatch", u"a", u"banana", true},
                      MatchCase{"Chinese", u"戴森球", u"10% 戴森球计划", true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The set's one pass finds what the rule finds, keyword by keyword, in keyword order: over
// names and keywords made of a few letters, so that keywords overlap, repeat, share first
// units (and first units that share a low byte) and stand at every place of a name.
TEST(KeywordSet, FindsWhatTheRuleFindsInKeywordOrder) {
  const std::u16string letters = u"ab\u0161\u0261 ";  // š and ɡ have the low byte of a
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const auto word = [&](std::size_t most) {
    std::u16string w(next() % (most + 1), u' ');
    for (char16_t& c : w) c = letters[next() % letters.size()];
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::u16string> keywords(next() % 8);
    for (auto& k : keywords) k = word(4);
    std::vector<kelvaro::TextView> views(keywords.begin(), keywords.end());
    kelvaro::search::KeywordSet set(views);
    for (int n = 0; n < 20; ++n) {
      const std::u16string name = word(12);
      std::vector<std::size_t> want, got;
      for (std::size_t k = 0; k < keywords.size(); ++k)
        if (kelvaro::search::KeywordMatches(keywords[k], name)) want.push_back(k);
      set.Match(name, [&](std::size_t k) { got.push_back(k); });
      ASSERT_EQ(got, want) << "round " << round;
    }
  }
}

}  // namespace
