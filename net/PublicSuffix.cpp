// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/PublicSuffix.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "text/Ascii.h"
#include "text/Text.h"

#if KELVARO_HAVE_LIBPSL
#include <libpsl.h>
#else
#include <span>
#endif

namespace kelvaro::net {

#if !KELVARO_HAVE_LIBPSL
// Debian's public_suffix_list.dat, one rule an entry (generated at build time).
extern const std::string_view kPublicSuffixList[];
extern const std::size_t kPublicSuffixListSize;
#endif

namespace {

// RFC 3492, section 6.2: the label an ASCII form "xn--..." stands for (without the "xn--"),
// as UTF-8; nothing when it is no valid encoding.
std::optional<std::string> DecodePunycode(std::string_view in) {
  constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const auto adapt = [](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
      delta /= kBase - kTMin;
      k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  std::u32string out;
  const auto last = in.rfind('-');
  if (last != std::string_view::npos && last > 0) {
    for (char c : in.substr(0, last)) {
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
      out.push_back(static_cast<unsigned char>(c));
    }
    in.remove_prefix(last + 1);
  }
  std::uint32_t n = 128, i = 0, bias = 72;
  std::size_t at = 0;
  while (at < in.size()) {
    const std::uint32_t oldI = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (at == in.size()) return std::nullopt;
      const char c = ascii::ToLower(in[at++]);
      std::uint32_t digit;
      if (ascii::IsDigit(c)) digit = static_cast<std::uint32_t>(c - '0') + 26;
      else if (ascii::IsAlpha(c)) digit = static_cast<std::uint32_t>(c - 'a');
      else return std::nullopt;
      if (digit > (kMax - i) / w) return std::nullopt;
      i += digit * w;
      const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - oldI, points, oldI == 0);
    if (i / points > kMax - n) return std::nullopt;
    n += i / points;
    i %= points;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, n);
    ++i;
  }
  Text utf16;
  for (char32_t c : out) {
    if (c < 0x10000) {
      utf16.push_back(static_cast<char16_t>(c));
    } else {
      utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return ToUtf8(utf16);
}

// The domain as the list writes it: labels in ASCII form ("xn--") as the UTF-8 they encode.
std::string ListForm(std::string_view domain) {
  std::string out;
  for (;;) {
    const auto dot = domain.find('.');
    const std::string_view label = domain.substr(0, dot);
    std::optional<std::string> decoded;
    if (label.substr(0, 4) == "xn--") decoded = DecodePunycode(label.substr(4));
    out += decoded ? *decoded : std::string(label);
    if (dot == std::string_view::npos) return out;
    out += '.';
    domain.remove_prefix(dot + 1);
  }
}

}  // namespace

void PublicSuffixRules::add(std::string_view rule) {
  if (rule.substr(0, 2) == "*.") wildcards_.emplace(ListForm(rule.substr(2)));
  else if (rule.substr(0, 1) == "!") exceptions_.emplace(ListForm(rule.substr(1)));
  else names_.emplace(ListForm(rule));
}

bool PublicSuffixRules::isPublicSuffix(std::string_view domain) const {
  if (domain.empty()) return false;
  const std::string name = ListForm(domain);
  // An exception rule for the name or a name above it puts the suffix above that rule.
  for (std::string_view above = name;;) {
    if (exceptions_.count(std::string(above))) return false;
    const auto dot = above.find('.');
    if (dot == std::string_view::npos) break;
    above.remove_prefix(dot + 1);
  }
  // A wildcard's own name counts as a suffix too ("kawasaki.jp" for "*.kawasaki.jp"), as
  // libpsl and the browsers take it.
  if (names_.count(name) || wildcards_.count(name)) return true;
  const auto dot = name.find('.');
  if (dot == std::string::npos) return true;  // no rule: the top label alone is the suffix
  return wildcards_.count(name.substr(dot + 1)) > 0;
}

bool IsPublicSuffix(std::string_view domain) {
  while (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  if (domain.empty()) return false;
#if KELVARO_HAVE_LIBPSL
  // The newer of libpsl's built-in list and the system's, loaded once.
  static const std::unique_ptr<psl_ctx_t, void (*)(psl_ctx_t*)> list(psl_latest(nullptr), psl_free);
  const psl_ctx_t* psl = list ? list.get() : psl_builtin();
  if (!psl) return domain.find('.') == std::string_view::npos;
  return psl_is_public_suffix(psl, std::string(domain).c_str()) != 0;
#else
  static const PublicSuffixRules list(std::span(kPublicSuffixList, kPublicSuffixListSize));
  return list.isPublicSuffix(domain);
#endif
}

}  // namespace kelvaro::net
