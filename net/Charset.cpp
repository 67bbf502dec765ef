#include "net/Charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kelvaro::net {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Text Latin1(std::string_view bytes) {
  Text out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return out;
}

// UTF-8 with the same replacement rules as FromUtf8 (a broken sequence gives one U+FFFD
// for its valid prefix), written straight into one buffer: a page is decoded in a single
// pass without per-character growth.
Text Utf8(std::string_view in) {
  Text out(in.size(), u'\0');  // never more code units than bytes
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    // Pages are mostly ASCII: widen eight bytes at a time while none has its high bit set.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) o[k] = p[i + static_cast<std::size_t>(k)];
      o += 8;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      *o++ = b0;
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else { *o++ = 0xFFFD; ++i; continue; }
    std::size_t j = i + 1;
    int got = 0;
    while (got < extra && j < n && (p[j] & 0xC0) == 0x80) {
      cp = (cp << 6) | (p[j] & 0x3F);
      ++j;
      ++got;
      if (got == 1 && ((extra == 2 && cp < 0x20) || (extra == 2 && cp >= 0x360 && cp <= 0x37F) ||
                       (extra == 3 && (cp < 0x10 || cp > 0x10F)))) {
        j = i + 1;
        break;
      }
    }
    if (got < extra || cp < min) {
      *o++ = 0xFFFD;
      i = j > i + 1 ? j : i + 1;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
    i = j;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

bool SafeCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':' || c == '+'))
      return false;
  return true;
}

// Through iconv into UTF-16LE; a byte it cannot read becomes U+FFFD. false when iconv has
// no decoder for the name.
bool WithIconv(std::string_view bytes, const std::string& name, Text& out) {
  iconv_t cd = ::iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  out.reserve(bytes.size());
  char buffer[64 * 1024];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  const auto flush = [&](char* end) {
    for (char* p = buffer; p + 1 < end; p += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8)));
  };
  for (;;) {
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    const std::size_t r = inLeft ? ::iconv(cd, &in, &inLeft, &o, &oLeft) : ::iconv(cd, nullptr, nullptr, &o, &oLeft);
    const int err = errno;
    flush(o);
    if (r != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) {
        // Stateful encodings may still owe bytes at the end.
        o = buffer;
        oLeft = sizeof buffer;
        ::iconv(cd, nullptr, nullptr, &o, &oLeft);
        flush(o);
        break;
      }
      continue;
    }
    if (err == E2BIG) continue;
    if (err == EILSEQ) {
      out.push_back(u'\uFFFD');
      ++in;
      --inLeft;
      continue;
    }
    // EINVAL: an incomplete sequence at the end.
    out.push_back(u'\uFFFD');
    break;
  }
  ::iconv_close(cd);
  return true;
}

}  // namespace

std::string CharsetOf(std::string_view type) {
  // Parameters follow the first ";"; values may be quoted strings with backslash escapes.
  std::size_t i = type.find(';');
  while (i != std::string_view::npos && i < type.size()) {
    ++i;
    const auto eq = type.find('=', i);
    if (eq == std::string_view::npos) return {};
    std::string name;
    for (char c : Trim(type.substr(i, eq - i))) name += Lower(c);
    std::size_t j = eq + 1;
    while (j < type.size() && (type[j] == ' ' || type[j] == '\t')) ++j;
    std::string value;
    if (j < type.size() && type[j] == '"') {
      ++j;
      while (j < type.size() && type[j] != '"') {
        if (type[j] == '\\' && j + 1 < type.size()) ++j;
        value += type[j++];
      }
      i = type.find(';', j);
    } else {
      const auto end = type.find(';', j);
      value = std::string(Trim(type.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
      i = end;
    }
    if (name == "charset") {
      for (auto& c : value) c = Lower(c);
      return std::string(Trim(value));
    }
  }
  return {};
}

Text DecodeBody(std::string_view bytes, std::string_view contentType) {
  const std::string charset = CharsetOf(contentType);
  if (charset == "utf-8" || charset == "utf8") return Utf8(bytes);
  if (charset.empty() || charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" ||
      charset == "l1" || !SafeCharsetName(charset))
    return Latin1(bytes);
  Text out;
  if (WithIconv(bytes, charset, out)) return out;
  return Latin1(bytes);
}

}  // namespace kelvaro::net
