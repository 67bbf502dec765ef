// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The search run's progress text: friend i of N and the time left, a pause and a fetch for each
// friend still to come.
#include "search/Progress.h"

#include <gtest/gtest.h>

namespace {

using kelvaro::ToUtf8;

struct ProgressCase {
  const char* name;
  int done, total;
  double meanFetch;
  const char* text;
  friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
};

class ProgressText : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressText, GivesFriendOfFriendsAndTheTimeLeft) {
  const ProgressCase& c = GetParam();
  EXPECT_EQ(ToUtf8(kelvaro::search::ProgressText(c.done, c.total, c.meanFetch)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressText,
    ::testing::Values(
        // Before any fetch: the pauses of the friends after this one only.
        ProgressCase{"FirstOfThreeNoFetchYet", 1, 3, 0.0, "1/3，剩余约4秒"},
        ProgressCase{"LastFriendItsFetchOnly", 3, 3, 0.4, "3/3，剩余约0秒"},
        ProgressCase{"LastFriendSlowSite", 3, 3, 1.6, "3/3，剩余约2秒"},
        // 150 friends at half a second a fetch: 150 × 0.5 + 149 × 2.
        ProgressCase{"WishListOfAHundredAndFifty", 1, 150, 0.5, "1/150，剩余约6分13秒"},
        ProgressCase{"WholeMinutes", 121, 150, 0.0, "121/150，剩余约58秒"},
        ProgressCase{"AnHourOrMoreDropsTheSeconds", 1, 2000, 0.0, "1/2000，剩余约1小时6分"}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST(TimeLeftText, MinutesCarryTheirSeconds) {
  EXPECT_EQ(ToUtf8(kelvaro::search::TimeLeftText(60)), "1分0秒");
  EXPECT_EQ(ToUtf8(kelvaro::search::TimeLeftText(3599)), "59分59秒");
  EXPECT_EQ(ToUtf8(kelvaro::search::TimeLeftText(3600)), "1小时0分");
}

}  // namespace
