#include "net/Charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "net/Limits.h"

namespace kelvaro::net {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// UTF-8 with the same replacement rules as FromUtf8 (a broken sequence gives one U+FFFD
// for its valid prefix), written straight into one buffer: a page is decoded in a single
// pass without per-character growth.
char16_t* Utf8Into(std::string_view in, char16_t* o) {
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
  return o;
}

// Bytes at the end of a piece that may begin a sequence completed by the next piece: a
// lead byte with fewer continuation bytes after it than it needs.
std::size_t IncompleteTail(std::string_view in) {
  const std::size_t n = in.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(in[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    return need > back ? back : 0;
  }
  return 0;
}

// Appends room for up to count code units, giving where to write.
char16_t* Grow(Text& out, std::size_t count) {
  const std::size_t at = out.size();
  if (out.capacity() < at + count) out.reserve(std::max(at + count, out.capacity() * 2));
  out.resize(at + count);
  return out.data() + at;
}

class Latin1Decoder final : public BodyDecoder {
 public:
  void expect(std::uint64_t length) override { Reserve(out_, length); }
  void append(std::string_view bytes) override {
    char16_t* o = Grow(out_, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) o[i] = static_cast<unsigned char>(bytes[i]);
  }
  Text finish() override { return std::move(out_); }

  static void Reserve(Text& out, std::uint64_t length) {
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, limits::kMaxBodyReserve)));
  }

 private:
  Text out_;
};

class Utf8Decoder final : public BodyDecoder {
 public:
  void expect(std::uint64_t length) override { Latin1Decoder::Reserve(out_, length); }
  void append(std::string_view bytes) override {
    std::size_t used = 0;
    // A sequence cut at the end of the last piece is completed byte by byte; what comes
    // before a lead byte never depends on what follows it, so pieces decode as the whole.
    while (!carry_.empty() && used < bytes.size()) {
      carry_ += bytes[used++];
      const std::size_t tail = IncompleteTail(carry_);
      if (tail == carry_.size()) continue;
      emit(std::string_view(carry_).substr(0, carry_.size() - tail));
      carry_.erase(0, carry_.size() - tail);
    }
    if (used == bytes.size()) return;
    const std::string_view rest = bytes.substr(used);
    const std::size_t tail = IncompleteTail(rest);
    emit(rest.substr(0, rest.size() - tail));
    carry_.assign(rest.substr(rest.size() - tail));
  }
  Text finish() override {
    emit(carry_);
    carry_.clear();
    return std::move(out_);
  }

 private:
  void emit(std::string_view bytes) {
    if (bytes.empty()) return;
    char16_t* start = Grow(out_, bytes.size());
    out_.resize(static_cast<std::size_t>(Utf8Into(bytes, start) - out_.data()));
  }
  Text out_;
  std::string carry_;
};

// Through iconv into UTF-16LE; a byte it cannot read becomes U+FFFD.
class IconvDecoder final : public BodyDecoder {
 public:
  explicit IconvDecoder(iconv_t cd) : cd_(cd) {}
  ~IconvDecoder() override { ::iconv_close(cd_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  void expect(std::uint64_t length) override { Latin1Decoder::Reserve(out_, length); }
  void append(std::string_view bytes) override {
    std::size_t used = 0;
    // An incomplete sequence from the last piece takes this piece's bytes one at a time
    // until iconv can convert it.
    while (!carry_.empty() && used < bytes.size()) {
      carry_ += bytes[used++];
      const std::size_t left = run(carry_);
      carry_.erase(0, carry_.size() - left);
      if (carry_.size() > kMaxCarry) {
        out_.push_back(u'\uFFFD');
        carry_.erase(0, 1);
      }
    }
    if (used == bytes.size()) return;
    const std::string_view rest = bytes.substr(used);
    carry_.assign(rest.substr(rest.size() - run(rest)));
  }
  Text finish() override {
    if (!carry_.empty()) {
      out_.push_back(u'\uFFFD');  // an incomplete sequence at the end
      carry_.clear();
    }
    char buffer[256];
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    ::iconv(cd_, nullptr, nullptr, &o, &oLeft);  // stateful encodings may still owe bytes
    flush(buffer, o);
    return std::move(out_);
  }

 private:
  // Converts bytes; returns how many at the end are an incomplete sequence left over.
  std::size_t run(std::string_view bytes) {
    char buffer[64 * 1024];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
      char* o = buffer;
      std::size_t oLeft = sizeof buffer;
      const std::size_t r = ::iconv(cd_, &in, &inLeft, &o, &oLeft);
      const int err = errno;
      flush(buffer, o);
      if (r != static_cast<std::size_t>(-1)) continue;
      if (err == E2BIG) continue;
      if (err == EILSEQ) {
        out_.push_back(u'\uFFFD');
        ++in;
        --inLeft;
        continue;
      }
      return inLeft;  // EINVAL: the rest may be completed by the next piece
    }
    return 0;
  }
  void flush(const char* begin, const char* end) {
    for (const char* p = begin; p + 1 < end; p += 2)
      out_.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8)));
  }
  static constexpr std::size_t kMaxCarry = 16;  // longer than any character of any charset
  iconv_t cd_;
  Text out_;
  std::string carry_;
};

bool SafeCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':' || c == '+'))
      return false;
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

std::unique_ptr<BodyDecoder> MakeDecoder(std::string_view contentType) {
  const std::string charset = CharsetOf(contentType);
  if (charset == "utf-8" || charset == "utf8") return std::make_unique<Utf8Decoder>();
  if (charset.empty() || charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" ||
      charset == "l1" || !SafeCharsetName(charset))
    return std::make_unique<Latin1Decoder>();
  const iconv_t cd = ::iconv_open("UTF-16LE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::make_unique<Latin1Decoder>();
  return std::make_unique<IconvDecoder>(cd);
}

Text DecodeBody(std::string_view bytes, std::string_view contentType) {
  auto decoder = MakeDecoder(contentType);
  decoder->expect(bytes.size());
  decoder->append(bytes);
  return decoder->finish();
}

}  // namespace kelvaro::net
