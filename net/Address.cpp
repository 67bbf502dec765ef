// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Address.h"

#include <vector>

#include "net/HttpError.h"
#include "text/Ascii.h"

namespace kelvaro::net {

namespace {

// For the address as text or as ASCII: a character outside ASCII is none of the ASCII kinds.
template <class Char>
constexpr char AsAscii(Char c) {
  // Casting to uint32_t first means a negative char, such as a byte above 0x7F in a signed char,
  // also counts as outside ASCII.
  return static_cast<std::uint32_t>(c) < 0x80 ? static_cast<char>(c) : '\0';
}

template <class Char>
bool IsScheme(std::basic_string_view<Char> s) {
  // A scheme is a letter followed only by letters, digits, '+', '-' or '.'. An empty text before
  // "://" fails here, so "://h" ends up as kNotAScheme.
  if (s.empty() || !ascii::IsAlpha(AsAscii(s[0]))) return false;
  for (Char c : s) {
    const char a = AsAscii(c);
    if (!ascii::IsAlpha(a) && !ascii::IsDigit(a) && a != '+' && a != '-' && a != '.') return false;
  }
  return true;
}

// What the text before the first "://" is: a scheme (its length), nothing of the kind (a
// path or query of the earlier host, such as "/friends/?u=http://x"), or text that stands
// where a scheme should (" http://h/" with a blank before it), which no host is asked for.
struct SchemeSplit {
  enum { kRelative, kScheme, kNotAScheme } what = kRelative;
  std::size_t length = 0;
};

template <class Char>
SchemeSplit SplitScheme(std::basic_string_view<Char> s) {
  // The marks are null-terminated arrays of Char, so find and find_first_of take them as C strings
  // for both byte and UTF-16 views.
  constexpr Char mark[] = {':', '/', '/', 0};
  constexpr Char pathOrQuery[] = {'/', '?', 0};
  const std::size_t at = s.find(mark);
  if (at == s.npos) return {};
  const auto before = s.substr(0, at);
  if (IsScheme(before)) return {SchemeSplit::kScheme, at};
  // " http" holds no '/' or '?', so it stands where a scheme should and is rejected.
  // "/friends/?u=http" holds both, so the address stays relative.
  if (before.find_first_of(pathOrQuery) != s.npos) return {};
  return {SchemeSplit::kNotAScheme, 0};
}

std::string StripFragment(std::string_view s) { return std::string(s.substr(0, s.find('#'))); }

std::string TargetOf(std::string_view rest) {
  std::string t = StripFragment(rest);
  // A target always starts with '/': an empty rest becomes "/", and "?a" becomes "/?a".
  if (t.empty() || t.front() != '/') t = std::string(1, '/').append(t);
  return t;
}

// After "http://": authority, then path and query.
Address ParseHttp(std::string_view rest) {
  // The authority stops at the first '/', '?' or '#'. So "h?x" gives host "h" and target "/?x",
  // and "h#f" gives target "/" once the fragment is stripped.
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  Address a;
  a.target = TargetOf(end == std::string_view::npos ? std::string_view{} : rest.substr(end));
  // The last '@' splits, so "a@b@h" leaves the authority "h".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);  // user information is never sent
  std::string_view port;
  // A bracketed host keeps its brackets, as in "[::1]". Only ":port" may follow the ']'.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) throw HttpError(Failure::kMalformedHost);
    a.host = std::string(authority.substr(0, close + 1));
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw HttpError(Failure::kMalformedHost);
      port = after.substr(1);
    }
  } else {
    const auto colon = authority.find(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  // "h:" leaves the port empty, so the address keeps its default port.
  if (a.host.empty() || a.host == "[]") throw HttpError(Failure::kNoHost);
  if (!port.empty()) {
    const auto n = ascii::ParseUnsigned<std::uint16_t>(port);
    // Port 0 and anything that does not parse as a 16-bit number are rejected. The error quotes at
    // most 20 characters of the port text.
    if (!n || *n == 0) throw HttpError(Failure::kInvalidPort, {port.substr(0, 20)});
    a.port = *n;
  }
  return a;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    // Each branch consumes input from the front. For "/a/b/../c", the out text grows to "/a/b";
    // then "/../c" turns the input into "/c" and cuts out back to "/a", giving "/a/c".
    if (in.substr(0, 3) == "../") in.remove_prefix(3);
    else if (in.substr(0, 2) == "./") in.remove_prefix(2);
    else if (in.substr(0, 3) == "/./") in.remove_prefix(2);
    else if (in == "/.") in = "/";
    else if (in.substr(0, 4) == "/../" || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Erasing from the last '/' drops the last segment and its slash. If out holds no '/', it is
      // cleared.
      const auto slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") in = {};
    else {
      // Searching from 1 keeps a leading '/' with its segment.
      const auto next = in.find('/', 1);
      out += in.substr(0, next);
      in = next == std::string_view::npos ? std::string_view{} : in.substr(next);
    }
  }
  return out;
}

}  // namespace

std::string Address::hostKey() const {
  std::string h = host;
  // Hosts compare without brackets or case, so "[::1]" becomes "::1" and "HOST" becomes "host".
  if (h.size() >= 2 && h.front() == '[') h = h.substr(1, h.size() - 2);
  return ascii::ToLower(h);
}

std::string Address::path() const { return target.substr(0, target.find('?')); }

std::string AsciiAddress(TextView address) {
  std::string out;
  out.reserve(address.size());
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char16_t c = address[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '?';
      // A valid surrogate pair yields a single '?', the same as one non-ASCII unit.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < address.size() && address[i + 1] >= 0xDC00 && address[i + 1] <= 0xDFFF) ++i;
    }
  }
  return out;
}

void CheckNoControl(TextView address, std::string_view what) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char16_t c = address[i];
    if (c < 0x20 || c == 0x7F) {
      // Only units below 0x20 or equal to 0x7F reach this point, so two hex digits suffice. The
      // position is reported counting from 1.
      static const char* hex = "0123456789ABCDEF";
      std::string code = "U+00";
      code += hex[(c >> 4) & 0xF];
      code += hex[c & 0xF];
      throw HttpError(Failure::kControlCharacter, {what, code, std::to_string(i + 1)});
    }
  }
}

Address ParseAddress(std::string_view ascii, const std::optional<Address>& earlier) {
  const SchemeSplit scheme = SplitScheme(ascii);
  if (scheme.what == SchemeSplit::kNotAScheme) throw HttpError(Failure::kUnknownProtocol);
  if (scheme.what == SchemeSplit::kRelative) {
    if (!earlier) throw HttpError(Failure::kUnknownProtocol);
    // A relative address keeps the earlier host and port and replaces only the target, without
    // removing dot segments.
    Address a = *earlier;
    a.target = TargetOf(ascii);
    return a;
  }
  const std::string_view name = ascii.substr(0, scheme.length);
  if (ascii::EqualNoCase(name, "https")) throw HttpError(Failure::kHttpsNotSupported);
  if (!ascii::EqualNoCase(name, "http")) throw HttpError(Failure::kUnknownProtocol);
  return ParseHttp(ascii.substr(scheme.length + 3));
}

Address ResolveLocation(std::string_view ref, const Address& base) {
  // An absolute or malformed reference goes through ParseAddress, with base standing as the
  // earlier address. "//h/p" brings a new authority with it.
  if (SplitScheme(ref).what != SchemeSplit::kRelative) return ParseAddress(ref, base);
  if (ref.substr(0, 2) == "//") return ParseHttp(ref.substr(2));
  Address a = base;
  const std::string r = StripFragment(ref);
  // An empty or fragment-only reference returns base unchanged.
  if (r.empty()) return a;
  if (r.front() == '/') {
    const auto q = r.find('?');
    a.target = RemoveDotSegments(r.substr(0, q)) + (q == std::string::npos ? "" : r.substr(q));
  } else if (r.front() == '?') {
    // "?q" keeps the base path: base "/a/b?x" becomes "/a/b?q".
    a.target = base.path() + r;
  } else {
    const std::string basePath = base.path();
    // The merge keeps the base path up to its last '/': base "/a/b" with "c" gives "/a/c".
    const std::string merged = basePath.substr(0, basePath.rfind('/') + 1) + r;
    const auto q = merged.find('?');
    a.target = RemoveDotSegments(merged.substr(0, q)) + (q == std::string::npos ? "" : merged.substr(q));
  }
  // If dot removal leaves an empty target, it still gets a leading '/'.
  if (a.target.empty() || a.target.front() != '/') a.target = std::string(1, '/').append(a.target);
  return a;
}

// Characters outside ASCII become "?" only for the wire: before "://" they still show that
// no scheme stands there, where a "?" would read as the start of a query.
Address ParseAddress(TextView address, const std::optional<Address>& earlier) {
  if (SplitScheme(address).what == SchemeSplit::kNotAScheme) throw HttpError(Failure::kUnknownProtocol);
  return ParseAddress(AsciiAddress(address), earlier);
}

Address ResolveLocation(TextView location, const Address& base) {
  if (SplitScheme(location).what == SchemeSplit::kNotAScheme) throw HttpError(Failure::kUnknownProtocol);
  return ResolveLocation(AsciiAddress(location), base);
}

}  // namespace kelvaro::net
