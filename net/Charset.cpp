#include "net/Charset.h"

#include <iconv.h>

#include <cerrno>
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

// ASCII runs are copied directly; each run of non-ASCII bytes is self-contained for the
// UTF-8 decoder (no sequence contains an ASCII byte), so it is decoded on its own.
Text Utf8(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    std::size_t j = i;
    while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
    if (j > i) {
      const std::size_t at = out.size();
      out.resize(at + (j - i));
      for (std::size_t k = i; k < j; ++k) out[at + k - i] = static_cast<char16_t>(bytes[k]);
      i = j;
    }
    while (j < n && static_cast<unsigned char>(bytes[j]) >= 0x80) ++j;
    if (j > i) {
      out += FromUtf8(bytes.substr(i, j - i));
      i = j;
    }
  }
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
