// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search run's match rule: a keyword matches a game name that contains it as a run of code
// units, case and blanks exact; the empty keyword matches only the empty game name.

#include "text/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kelvaro::search {

inline bool KeywordMatches(TextView keyword, TextView gameName) {
  return Position(keyword, gameName) != 0 || keyword == gameName;
}

// The run's keywords, matched against a game name in one pass over the name: at each place,
// only the keywords that begin with the code unit there are compared. The keywords' texts must
// outlive the set.
class KeywordSet {
 public:
  explicit KeywordSet(std::vector<TextView> keywords)
      : keywords_(std::move(keywords)), hit_(keywords_.size()) {
    for (std::uint32_t k = 0; k < keywords_.size(); ++k)
      if (!keywords_[k].empty()) byFirst_[Bucket(keywords_[k].front())].push_back(k);
  }

  // Calls found(k) once for every keyword k that matches gameName, in keyword order.
  template <class Found>
  void Match(TextView gameName, Found&& found) {
    std::fill(hit_.begin(), hit_.end(), false);
    for (std::size_t at = 0; at < gameName.size(); ++at)
      for (const std::uint32_t k : byFirst_[Bucket(gameName[at])]) {
        const TextView keyword = keywords_[k];
        if (!hit_[k] && keyword.size() <= gameName.size() - at && keyword.front() == gameName[at] &&
            gameName.compare(at, keyword.size(), keyword) == 0)
          hit_[k] = true;
      }
    for (std::size_t k = 0; k < keywords_.size(); ++k)
      if (hit_[k] || (gameName.empty() && keywords_[k].empty())) found(k);
  }

 private:
  static std::size_t Bucket(char16_t unit) { return unit & 0xFF; }

  std::vector<TextView> keywords_;
  std::array<std::vector<std::uint32_t>, 256> byFirst_;
  std::vector<bool> hit_;  // the keywords found in the name being matched
};

}  // namespace kelvaro::search
