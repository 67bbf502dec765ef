// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far a search run is, as its progress bar tells it: friend i of N and the time left.

#include "text/Text.h"

#include <cmath>

namespace kelvaro::search {

// The pause before every friend's fetch.
inline constexpr double kPauseSeconds = 2.0;

// Whole seconds still to go when friendsLeft friends are still to be fetched, the pause before
// the first of them already over: a fetch each at the mean fetch time so far, and a pause before
// each of the others. Rounded to the nearest second.
inline long long SecondsLeft(int friendsLeft, double meanFetchSeconds) {
  if (friendsLeft <= 0) return 0;
  const double left = friendsLeft * meanFetchSeconds + (friendsLeft - 1) * kPauseSeconds;
  return static_cast<long long>(std::llround(left < 0 ? 0 : left));
}

// "4分58秒", "58秒", "1小时2分": the seconds dropped once the time reaches an hour.
inline Text TimeLeftText(long long seconds) {
  if (seconds < 0) seconds = 0;
  const long long hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
  if (hours > 0) return NumberText(hours) + u"小时" + NumberText(minutes) + u"分";
  if (minutes > 0) return NumberText(minutes) + u"分" + NumberText(rest) + u"秒";
  return NumberText(rest) + u"秒";
}

// The progress bar's text while friend done of total is being searched: "3/150，剩余约4分58秒".
inline Text ProgressText(int done, int total, double meanFetchSeconds) {
  return NumberText(done) + u"/" + NumberText(total) + u"，剩余约" +
         TimeLeftText(SecondsLeft(total - done + 1, meanFetchSeconds));
}

}  // namespace kelvaro::search
