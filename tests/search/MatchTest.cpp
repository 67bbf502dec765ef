// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The match rule alone: which keyword finds which game name.
#include "search/Match.h"

#include <gtest/gtest.h>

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
