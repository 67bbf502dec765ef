#include "net/Cookies.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

#include "net/Limits.h"

namespace kelvaro::net {

namespace {

constexpr std::int64_t kFarFuture = std::int64_t{253402300799};  // 9999-12-31 23:59:59

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool IsIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

// RFC 6265, 5.1.3.
bool DomainMatch(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.' && !IsIpAddress(host);
}

// RFC 6265, 5.1.4.
std::string DefaultPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return "/";
  const auto last = path.rfind('/');
  return last == 0 ? "/" : path.substr(0, last);
}

bool PathMatch(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::int64_t SystemNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

CookieJar::CookieJar(Clock now) : now_(now ? std::move(now) : Clock(SystemNow)) {}

bool CookieJar::ParseDate(std::string_view text, std::int64_t& seconds) {
  const auto isDelimiter = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) ||
           (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
  };
  bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDelimiter(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !isDelimiter(text[j])) ++j;
    const std::string_view token = text.substr(i, j - i);
    i = j;
    if (token.empty()) continue;
    const auto digitsAt = [&](std::size_t at, std::size_t lo, std::size_t hi, int& value, std::size_t& next) {
      std::size_t k = at;
      int v = 0;
      while (k < token.size() && k - at < hi && std::isdigit(static_cast<unsigned char>(token[k]))) v = v * 10 + (token[k++] - '0');
      if (k - at < lo) return false;
      value = v;
      next = k;
      return true;
    };
    std::size_t next = 0;
    if (!foundTime) {
      int h, m, s;
      std::size_t a, b, c;
      if (digitsAt(0, 1, 2, h, a) && a < token.size() && token[a] == ':' && digitsAt(a + 1, 1, 2, m, b) &&
          b < token.size() && token[b] == ':' && digitsAt(b + 1, 1, 2, s, c) &&
          (c == token.size() || !std::isdigit(static_cast<unsigned char>(token[c])))) {
        foundTime = true;
        hour = h, minute = m, second = s;
        continue;
      }
    }
    if (!foundDay) {
      int d;
      if (digitsAt(0, 1, 2, d, next) && (next == token.size() || !std::isdigit(static_cast<unsigned char>(token[next])))) {
        foundDay = true;
        day = d;
        continue;
      }
    }
    if (!foundMonth && token.size() >= 3) {
      static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
      const std::string m = Lower(token.substr(0, 3));
      bool hit = false;
      for (int k = 0; k < 12; ++k)
        if (m == months[k]) {
          month = k + 1;
          hit = true;
        }
      if (hit) {
        foundMonth = true;
        continue;
      }
    }
    if (!foundYear) {
      int y;
      if (digitsAt(0, 2, 4, y, next) && (next == token.size() || !std::isdigit(static_cast<unsigned char>(token[next])))) {
        foundYear = true;
        year = y;
        continue;
      }
    }
  }
  if (foundYear && year >= 70 && year <= 99) year += 1900;
  if (foundYear && year >= 0 && year <= 69) year += 2000;
  if (!foundTime || !foundDay || !foundMonth || !foundYear) return false;
  if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59) return false;
  static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > monthDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

void CookieJar::removeExpired(std::int64_t now) {
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const Cookie& c) { return c.persistent && c.expiry <= now; }),
                 cookies_.end());
}

void CookieJar::store(std::string_view setCookie, const std::string& host, const std::string& path) {
  const std::int64_t now = now_();
  // RFC 6265, 5.2.
  const auto semi = setCookie.find(';');
  const std::string_view pair = setCookie.substr(0, semi);
  const auto eq = pair.find('=');
  if (eq == std::string_view::npos) return;
  Cookie c;
  c.name = std::string(Trim(pair.substr(0, eq)));
  c.value = std::string(Trim(pair.substr(eq + 1)));
  if (c.name.empty() || c.name.size() + c.value.size() > limits::kMaxCookieBytes) return;
  if (HasControl(c.name) || HasControl(c.value)) return;

  bool haveMaxAge = false;
  std::int64_t maxAgeExpiry = 0, expiresExpiry = 0;
  bool haveExpires = false;
  std::string domain, cookiePath;
  std::string_view rest = semi == std::string_view::npos ? std::string_view{} : setCookie.substr(semi + 1);
  while (!rest.empty()) {
    const auto next = rest.find(';');
    std::string_view av = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    if (av.size() > limits::kMaxCookieAttributeBytes) continue;
    const auto e = av.find('=');
    const std::string name = Lower(Trim(av.substr(0, e)));
    const std::string_view value = e == std::string_view::npos ? std::string_view{} : Trim(av.substr(e + 1));
    if (name == "expires") {
      std::int64_t t;
      if (ParseDate(value, t)) {
        haveExpires = true;
        expiresExpiry = t;
      }
    } else if (name == "max-age") {
      if (value.empty() || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-')) continue;
      bool ok = true;
      std::int64_t delta = 0;
      for (std::size_t k = value[0] == '-' ? 1 : 0; k < value.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(value[k]))) ok = false;
        else if (delta < kFarFuture) delta = delta * 10 + (value[k] - '0');
      }
      if (!ok || value == "-") continue;
      haveMaxAge = true;
      maxAgeExpiry = value[0] == '-' || delta == 0 ? std::numeric_limits<std::int64_t>::min()
                                                   : (delta > kFarFuture - now ? kFarFuture : now + delta);
    } else if (name == "domain") {
      std::string_view d = value;
      if (!d.empty() && d.front() == '.') d.remove_prefix(1);
      if (!d.empty()) domain = Lower(d);
    } else if (name == "path") {
      cookiePath = (value.empty() || value.front() != '/') ? std::string{} : std::string(value);
    } else if (name == "secure") {
      c.secure = true;
    }
  }
  if (haveMaxAge) {
    c.persistent = true;
    c.expiry = maxAgeExpiry;
  } else if (haveExpires) {
    c.persistent = true;
    c.expiry = expiresExpiry;
  }
  if (!domain.empty()) {
    // Without a public suffix list, a single-label domain ("com") counts as public: it may
    // name only the host itself.
    if (domain.find('.') == std::string::npos && domain != host) return;
    if (!DomainMatch(host, domain)) return;
    if (domain == host) {
      c.hostOnly = true;
      c.domain = host;
    } else {
      c.hostOnly = false;
      c.domain = domain;
    }
  } else {
    c.hostOnly = true;
    c.domain = host;
  }
  c.path = cookiePath.empty() ? DefaultPath(path) : cookiePath;

  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) {
    return o.name == c.name && o.domain == c.domain && o.path == c.path;
  });
  c.created = same != cookies_.end() ? same->created : ++counter_;
  if (same != cookies_.end()) cookies_.erase(same);
  if (c.persistent && c.expiry <= now) return;  // an expiry in the past removes the cookie
  removeExpired(now);
  if (cookies_.size() >= limits::kMaxCookies) {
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
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] == '"') quoted = !quoted;
    if (i == list.size() || (list[i] == ',' && !quoted)) {
      const auto one = Trim(list.substr(start, i - start));
      if (!one.empty()) store(one, host, path);
      start = i + 1;
    }
  }
}

std::string CookieJar::header(const std::string& host, const std::string& path) {
  removeExpired(now_());
  std::vector<const Cookie*> hits;
  for (const auto& c : cookies_) {
    if (c.secure) continue;  // plain HTTP only
    if (c.hostOnly ? host != c.domain : !DomainMatch(host, c.domain)) continue;
    if (!PathMatch(path.empty() ? "/" : path, c.path)) continue;
    hits.push_back(&c);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::string out;
  for (const Cookie* c : hits) {
    if (!out.empty()) out += "; ";
    out += c->name + "=" + c->value;
  }
  return out;
}

}  // namespace kelvaro::net
