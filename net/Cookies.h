// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A client's cookie store, matching as RFC 6265 says: host-only and domain cookies (never
// for a public suffix), path, expiry by Max-Age and Expires. Only plain HTTP is spoken, so
// Secure cookies are kept but never sent.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::net {

class CookieJar {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since 1970
  explicit CookieJar(Clock now = {});

  // One Set-Cookie value received from host (lower case) for a request to path.
  void store(std::string_view setCookie, const std::string& host, const std::string& path);
  // One Set-Cookie2 value: a comma-separated list of cookies.
  void storeCookie2(std::string_view setCookie2, const std::string& host, const std::string& path);
  // "name=value; name=value" for a plain-HTTP request to host and path, "" when none.
  std::string header(const std::string& host, const std::string& path);
  std::size_t size() const { return cookies_.size(); }

  // RFC 6265, 5.1.1: seconds since 1970, or false when the text is no date.
  static bool ParseDate(std::string_view text, std::int64_t& seconds);

 private:
  struct Cookie {
    std::string name, value, domain, path;
    bool hostOnly = true, secure = false, persistent = false;
    std::int64_t expiry = 0;
    std::uint64_t created = 0;
  };
  // One cookie; Set-Cookie2 may quote attribute values ("/"), Set-Cookie does not.
  void add(std::string_view setCookie, const std::string& host, const std::string& path, bool quotedAttributes);
  void removeExpired(std::int64_t now);
  Clock now_;
  std::vector<Cookie> cookies_;
  std::uint64_t counter_ = 0;
};

}  // namespace kelvaro::net
