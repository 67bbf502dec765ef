#include "net/Address.h"

#include <vector>

#include "net/HttpError.h"

namespace kelvaro::net {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of "scheme" in "scheme://..." or 0 when the text does not start with one.
std::size_t SchemeLength(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return 0;
  std::size_t i = 1;
  while (i < s.size() && (IsAlpha(s[i]) || IsDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  return s.substr(i, 3) == "://" ? i : 0;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string StripFragment(std::string_view s) { return std::string(s.substr(0, s.find('#'))); }

std::string TargetOf(std::string_view rest) {
  std::string t = StripFragment(rest);
  if (t.empty() || t.front() != '/') t = std::string(1, '/').append(t);
  return t;
}

// After "http://": authority, then path and query.
Address ParseHttp(std::string_view rest) {
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  Address a;
  a.target = TargetOf(end == std::string_view::npos ? std::string_view{} : rest.substr(end));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);  // user information is never sent
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) throw HttpError("The address has a malformed host name.");
    a.host = std::string(authority.substr(0, close + 1));
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw HttpError("The address has a malformed host name.");
      port = after.substr(1);
    }
  } else {
    const auto colon = authority.find(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (a.host.empty() || a.host == "[]") throw HttpError("The address has no host name.");
  if (!port.empty()) {
    unsigned long n = 0;
    for (char c : port) {
      if (!IsDigit(c) || n > 65535) throw HttpError("The address has an invalid port: \"" + std::string(port.substr(0, 20)) + "\".");
      n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n == 0 || n > 65535) throw HttpError("The address has an invalid port: \"" + std::string(port.substr(0, 20)) + "\".");
    a.port = static_cast<std::uint16_t>(n);
  }
  return a;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") in.remove_prefix(3);
    else if (in.substr(0, 2) == "./") in.remove_prefix(2);
    else if (in.substr(0, 3) == "/./") in.remove_prefix(2);
    else if (in == "/.") in = "/";
    else if (in.substr(0, 4) == "/../" || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      const auto slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") in = {};
    else {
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
  if (h.size() >= 2 && h.front() == '[') h = h.substr(1, h.size() - 2);
  return Lower(h);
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
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < address.size() && address[i + 1] >= 0xDC00 && address[i + 1] <= 0xDFFF) ++i;
    }
  }
  return out;
}

void CheckNoControl(TextView address, std::string_view what) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char16_t c = address[i];
    if (c < 0x20 || c == 0x7F) {
      static const char* hex = "0123456789ABCDEF";
      std::string code = "U+00";
      code += hex[(c >> 4) & 0xF];
      code += hex[c & 0xF];
      throw HttpError(std::string(what) + " contains a control character (" + code + ") at position " +
                      std::to_string(i + 1) + " and was not requested.");
    }
  }
}

Address ParseAddress(std::string_view ascii, const std::optional<Address>& earlier) {
  const std::size_t scheme = SchemeLength(ascii);
  if (scheme == 0) {
    if (!earlier) throw HttpError("Unknown Protocol");
    Address a = *earlier;
    a.target = TargetOf(ascii);
    return a;
  }
  const std::string name = Lower(ascii.substr(0, scheme));
  if (name == "https") throw HttpError("IOHandler value is not valid");
  if (name != "http") throw HttpError("Unknown Protocol");
  return ParseHttp(ascii.substr(scheme + 3));
}

Address ResolveLocation(std::string_view ref, const Address& base) {
  if (SchemeLength(ref) > 0) return ParseAddress(ref, base);
  if (ref.substr(0, 2) == "//") return ParseHttp(ref.substr(2));
  Address a = base;
  const std::string r = StripFragment(ref);
  if (r.empty()) return a;
  if (r.front() == '/') {
    const auto q = r.find('?');
    a.target = RemoveDotSegments(r.substr(0, q)) + (q == std::string::npos ? "" : r.substr(q));
  } else if (r.front() == '?') {
    a.target = base.path() + r;
  } else {
    const std::string basePath = base.path();
    const std::string merged = basePath.substr(0, basePath.rfind('/') + 1) + r;
    const auto q = merged.find('?');
    a.target = RemoveDotSegments(merged.substr(0, q)) + (q == std::string::npos ? "" : merged.substr(q));
  }
  if (a.target.empty() || a.target.front() != '/') a.target = std::string(1, '/').append(a.target);
  return a;
}

}  // namespace kelvaro::net
