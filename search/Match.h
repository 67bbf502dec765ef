// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search run's match rule: a keyword matches a game name that contains it as a run of code
// units, case and blanks exact; the empty keyword matches only the empty game name.

#include "text/Text.h"

namespace kelvaro::search {

inline bool KeywordMatches(TextView keyword, TextView gameName) {
  return Position(keyword, gameName) != 0 || keyword == gameName;
}

}  // namespace kelvaro::search
