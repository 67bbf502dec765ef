// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Public suffixes: names under which anyone may register a site ("com", "co.uk",
// "github.io"). A cookie may not name one as its domain, or it would go to every site
// beneath it.

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kelvaro::net {

// True when domain (lower-case ASCII; a trailing dot, as in "com.", counts as none) is a
// public suffix of the list shipped with the system (Debian's publicsuffix).
bool IsPublicSuffix(std::string_view domain);

// The public suffix list's matching over rules in its own form, one rule each: "com",
// "*.ck" (every name one label below), "!www.ck" (an exception to a wildcard). Rules are
// UTF-8 as the list writes them; a domain label in ASCII form ("xn--55qx5d") matches the
// rule it encodes. A name with no rule is a public suffix when it is one label ("*").
class PublicSuffixRules {
 public:
  template <class Range>
  explicit PublicSuffixRules(const Range& rules) {
    for (std::string_view rule : rules) add(rule);
  }
  PublicSuffixRules(std::initializer_list<std::string_view> rules) {
    for (std::string_view rule : rules) add(rule);
  }
  bool isPublicSuffix(std::string_view domain) const;

 private:
  void add(std::string_view rule);
  std::unordered_set<std::string> names_;       // "com", "co.uk"
  std::unordered_set<std::string> wildcards_;   // "ck" for "*.ck"
  std::unordered_set<std::string> exceptions_;  // "www.ck" for "!www.ck"
};

}  // namespace kelvaro::net
