// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Cookies.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <optional>

#include "net/Limits.h"
#include "net/PublicSuffix.h"
#include "text/Ascii.h"

namespace kelvaro::net {

namespace {

// Ceiling for a Max-Age expiry: when now plus the delta would pass it, or the delta fits no 64-bit
// type, the expiry is clamped to this value.
constexpr std::int64_t kFarFuture = std::int64_t{253402300799};  // 9999-12-31 23:59:59

// A quoted string of Set-Cookie2 ("\"/\"") as its content; other text as it is.
std::string Unquote(std::string_view value) {
  // Text shorter than two characters, or not quoted at both ends, comes back unchanged. For
  // example, "\"a\\\"b\"" becomes a"b.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // A backslash takes the next character literally. One that sits just before the closing quote
    // is kept itself, because i + 2 then reaches the end.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

bool IsIpAddress(std::string_view host) {
  // Any colon marks the host as an IPv6 literal.
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return ascii::IsDigit(c) || c == '.'; });
}

// RFC 6265, 5.1.3.
bool DomainMatch(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  // The match must fall on a label boundary. Host "a.example.com" matches "example.com", but
  // "badexample.com" does not. An address host matches only itself.
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.' && !IsIpAddress(host);
}

// RFC 6265, 5.1.4.
std::string DefaultPath(const std::string& path) {
  // An empty request path, or one not starting with '/', falls back to the root.
  if (path.empty() || path.front() != '/') return "/";
  const auto last = path.rfind('/');
  // "/a/b/c" gives "/a/b". "/a" gives "/" because its only slash is at 0.
  return last == 0 ? "/" : path.substr(0, last);
}

bool PathMatch(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  // A request path shorter than the cookie path fails here, so the index on the next line is in
  // range.
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  // Cookie path "/docs" matches "/docs/x" but not "/docsx". Cookie path "/docs/" matches by its
  // own trailing slash. add() never stores an empty path, so back() has a character.
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Default clock of the jar: wall-clock seconds.
std::int64_t SystemNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A date token's leading digits, when there are min to max of them (RFC 6265, 5.1.1: a
// number ends at a non-digit), and the rest of the token after them.
struct Leading {
  unsigned value;
  std::string_view rest;
};
// "12th" gives 12 with rest "th". With max 2, "123" fails outright rather than yielding 12.
std::optional<Leading> LeadingDigits(std::string_view token, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  while (n < token.size() && ascii::IsDigit(token[n])) ++n;
  if (n < min || n > max) return std::nullopt;
  const auto value = ascii::ParseUnsigned<unsigned>(token.substr(0, n));
  if (!value) return std::nullopt;
  return Leading{*value, token.substr(n)};
}

// hh:mm:ss, one or two digits each; the values are checked once the whole date is read.
struct TimeFields {
  unsigned hour, minute, second;
};
// "8:05:30" parses, and text after the seconds is allowed. "8:05" fails for want of a third field.
std::optional<TimeFields> TimeOfDay(std::string_view token) {
  const auto h = LeadingDigits(token, 1, 2);
  if (!h || h->rest.substr(0, 1) != ":") return std::nullopt;
  const auto m = LeadingDigits(h->rest.substr(1), 1, 2);
  if (!m || m->rest.substr(0, 1) != ":") return std::nullopt;
  const auto s = LeadingDigits(m->rest.substr(1), 1, 2);
  if (!s) return std::nullopt;
  return TimeFields{h->value, m->value, s->value};
}

}  // namespace

// An empty Clock falls back to SystemNow, so now_ can always be called.
CookieJar::CookieJar(Clock now) : now_(now ? std::move(now) : Clock(SystemNow)) {}

bool CookieJar::ParseDate(std::string_view text, std::int64_t& seconds) {
  // Bytes outside these ranges stay inside a token. Digits and ':' are among them, so "10:18:14"
  // reaches TimeOfDay whole.
  const auto isDelimiter = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) ||
           (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
  };
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  std::optional<TimeFields> time;
  std::optional<unsigned> day, month, year;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDelimiter(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !isDelimiter(text[j])) ++j;
    const std::string_view token = text.substr(i, j - i);
    i = j;
    if (token.empty()) continue;
    // Each field takes the first token that fits, tried as time, then day, month, year. In "Wed,
    // 09 Jun 2021 10:18:14 GMT", "09" becomes the day, "Jun" the month, "2021" the year and
    // "10:18:14" the time. "Wed" and "GMT" fit nothing and are skipped.
    if (!time && (time = TimeOfDay(token))) continue;
    if (!day) {
      if (const auto d = LeadingDigits(token, 1, 2)) {
        day = d->value;
        continue;
      }
    }
    // Only the first three letters count, so "June" gives month 6.
    if (!month && token.size() >= 3) {
      const auto hit = std::find_if(std::begin(kMonths), std::end(kMonths),
                                    [&](std::string_view m) { return ascii::EqualNoCase(token.substr(0, 3), m); });
      if (hit != std::end(kMonths)) {
        month = static_cast<unsigned>(hit - std::begin(kMonths)) + 1;
        continue;
      }
    }
    if (!year) {
      if (const auto y = LeadingDigits(token, 2, 4)) year = y->value;
    }
  }
  if (!time || !day || !month || !year) return false;
  // Two-digit years: 70 to 99 become 19xx and 0 to 69 become 20xx, so "21" is 2021. A three-digit
  // year stays as it is and fails the 1601 check below.
  if (*year >= 70 && *year <= 99) *year += 1900;
  if (*year <= 69) *year += 2000;
  if (*year < 1601 || time->hour > 23 || time->minute > 59 || time->second > 59) return false;
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)}, std::chrono::month{*month},
                                         std::chrono::day{*day}};
  if (!date.ok()) return false;  // 31 April, 29 February of a common year
  const auto at = std::chrono::sys_days{date} + std::chrono::hours{time->hour} +
                  std::chrono::minutes{time->minute} + std::chrono::seconds{time->second};
  // The fields are read as UTC; no zone in the text is applied.
  seconds = static_cast<std::int64_t>(at.time_since_epoch().count());
  return true;
}

// Only persistent cookies expire. Session cookies stay until replaced or evicted.
void CookieJar::removeExpired(std::int64_t now) {
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const Cookie& c) { return c.persistent && c.expiry <= now; }),
                 cookies_.end());
}

// Set-Cookie attribute values are taken raw, quotes included.
void CookieJar::store(std::string_view setCookie, const std::string& host, const std::string& path) {
  add(setCookie, host, path, false);
}

void CookieJar::add(std::string_view setCookie, const std::string& host, const std::string& path,
                    bool quotedAttributes) {
  // One clock reading serves the whole call, so the Max-Age arithmetic and the expiry checks below
  // agree.
  const std::int64_t now = now_();
  // RFC 6265, 5.2.
  const auto semi = setCookie.find(';');
  const std::string_view pair = setCookie.substr(0, semi);
  const auto eq = pair.find('=');
  // A first pair without '=' drops the whole header; no nameless cookie is stored.
  if (eq == std::string_view::npos) return;
  Cookie c;
  c.name = std::string(ascii::Trim(pair.substr(0, eq)));
  c.value = std::string(ascii::Trim(pair.substr(eq + 1)));
  if (c.name.empty() || c.name.size() + c.value.size() > limits::kMaxCookieBytes) return;
  const auto hasControl = [](std::string_view s) { return std::any_of(s.begin(), s.end(), ascii::IsControl); };
  if (hasControl(c.name) || hasControl(c.value)) return;

  bool haveMaxAge = false;
  std::int64_t maxAgeExpiry = 0, expiresExpiry = 0;
  bool haveExpires = false;
  std::string domain, cookiePath;
  std::string_view rest = semi == std::string_view::npos ? std::string_view{} : setCookie.substr(semi + 1);
  while (!rest.empty()) {
    const auto next = rest.find(';');
    std::string_view av = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    // An oversized attribute is skipped alone; the cookie is still stored.
    if (av.size() > limits::kMaxCookieAttributeBytes) continue;
    const auto e = av.find('=');
    const std::string name = ascii::ToLower(ascii::Trim(av.substr(0, e)));
    const std::string_view raw = e == std::string_view::npos ? std::string_view{} : ascii::Trim(av.substr(e + 1));
    // value views this string when attributes are quoted, so it must live through the loop.
    const std::string unquoted = quotedAttributes ? Unquote(raw) : std::string();
    const std::string_view value = quotedAttributes ? std::string_view(unquoted) : raw;
    if (name == "expires") {
      std::int64_t t;
      // An unparsable Expires is ignored. Among valid ones, the last wins.
      if (ParseDate(value, t)) {
        haveExpires = true;
        expiresExpiry = t;
      }
    } else if (name == "max-age") {
      // Digits, perhaps after a "-"; any other value leaves the attribute out.
      const bool negative = !value.empty() && value.front() == '-';
      const std::string_view digits = negative ? value.substr(1) : value;
      if (!ascii::AllDigits(digits)) continue;
      haveMaxAge = true;
      const auto delta = ascii::ParseUnsigned<std::uint64_t>(digits);  // nothing: too large for any type
      // Seconds left until kFarFuture, or zero once now has passed it.
      const auto room = static_cast<std::uint64_t>(std::max<std::int64_t>(kFarFuture - now, 0));
      // With now 1000, "60" gives 1060. "-5" and "0" give the lowest value, which deletes the
      // cookie.
      if (negative || delta == 0u) maxAgeExpiry = std::numeric_limits<std::int64_t>::min();
      else if (!delta || *delta > room) maxAgeExpiry = kFarFuture;
      else maxAgeExpiry = now + static_cast<std::int64_t>(*delta);
    } else if (name == "domain") {
      std::string_view d = value;
      // "Domain=.example.com" becomes example.com. A bare "." leaves any earlier Domain in place.
      if (!d.empty() && d.front() == '.') d.remove_prefix(1);
      if (!d.empty()) domain = ascii::ToLower(d);
    } else if (name == "path") {
      // A Path not starting with '/' falls back to the default path.
      cookiePath = (value.empty() || value.front() != '/') ? std::string{} : std::string(value);
    } else if (name == "secure") {
      c.secure = true;
    }
  }
  // Max-Age wins over Expires whatever their order in the header.
  if (haveMaxAge) {
    c.persistent = true;
    c.expiry = maxAgeExpiry;
  } else if (haveExpires) {
    c.persistent = true;
    c.expiry = expiresExpiry;
  }
  // RFC 6265, 5.3 step 5: a public suffix may only name the request host itself, and then
  // the cookie is the host's alone; otherwise it would go to every site under the suffix.
  if (!domain.empty() && IsPublicSuffix(domain)) {
    if (domain != host) return;
    domain.clear();
  }
  // Step 6: any other Domain, the host's own name included, also covers the names below it.
  if (!domain.empty()) {
    // A Domain the host does not match, such as host a.com with Domain=b.com, drops the cookie.
    if (!DomainMatch(host, domain)) return;
    c.hostOnly = false;
    c.domain = domain;
  } else {
    c.hostOnly = true;
    c.domain = host;
  }
  c.path = cookiePath.empty() ? DefaultPath(path) : cookiePath;

  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) {
    return o.name == c.name && o.domain == c.domain && o.path == c.path;
  });
  // A replacement keeps the old creation number, so its place in header order and eviction is
  // unchanged. Only new cookies advance counter_.
  c.created = same != cookies_.end() ? same->created : ++counter_;
  // The old copy goes first, so a past expiry on the next line deletes it rather than leaving it.
  if (same != cookies_.end()) cookies_.erase(same);
  if (c.persistent && c.expiry <= now) return;  // an expiry in the past removes the cookie
  // Purging first means eviction removes a live cookie only when the jar is still full.
  removeExpired(now);
  if (cookies_.size() >= limits::kMaxCookies) {
    // Evicts the lowest creation number: the cookie first stored longest ago, not the least
    // recently updated one.
    auto oldest = std::min_element(cookies_.begin(), cookies_.end(),
                                   [](const Cookie& a, const Cookie& b) { return a.created < b.created; });
    cookies_.erase(oldest);
  }
  cookies_.push_back(std::move(c));
}

void CookieJar::storeCookie2(std::string_view list, const std::string& host, const std::string& path) {
  // Commas outside quoted strings separate the cookies of one Set-Cookie2 header.
  bool quoted = false;
  std::size_t start = 0;
  // The loop runs to i == size so the last cookie is flushed without a trailing comma.
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] == '"') quoted = !quoted;
    if (i == list.size() || (list[i] == ',' && !quoted)) {
      const auto one = ascii::Trim(list.substr(start, i - start));
      // Empty pieces such as ",," are skipped. Each cookie is parsed with quoted attribute values.
      if (!one.empty()) add(one, host, path, true);
      start = i + 1;
    }
  }
}

std::string CookieJar::header(const std::string& host, const std::string& path) {
  // Expired cookies are purged first, so they are never sent.
  removeExpired(now_());
  std::vector<const Cookie*> hits;
  for (const auto& c : cookies_) {
    if (c.secure) continue;  // plain HTTP only
    // A host-only cookie needs the exact host. A domain cookie also goes to names below its
    // domain.
    if (c.hostOnly ? host != c.domain : !DomainMatch(host, c.domain)) continue;
    // An empty request path matches as "/".
    if (!PathMatch(path.empty() ? "/" : path, c.path)) continue;
    hits.push_back(&c);
  }
  // Longer paths come first. Ties go by creation order, so "/a/b" cookies precede "/a" ones, and
  // the older of two same-path cookies is sent first.
  std::stable_sort(hits.begin(), hits.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::string out;
  for (const Cookie* c : hits) {
    if (!out.empty()) out += "; ";
    // Values go out exactly as stored, with no quoting or escaping.
    out += c->name + "=" + c->value;
  }
  return out;
}

}  // namespace kelvaro::net
