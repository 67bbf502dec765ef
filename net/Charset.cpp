#include "net/Charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "net/Limits.h"
#include "text/Ascii.h"
#include "text/Utf8.h"

namespace kelvaro::net {

namespace {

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
      const std::size_t tail = utf8::IncompleteTail(carry_);
      if (tail == carry_.size()) continue;
      emit(std::string_view(carry_).substr(0, carry_.size() - tail));
      carry_.erase(0, carry_.size() - tail);
    }
    if (used == bytes.size()) return;
    const std::string_view rest = bytes.substr(used);
    const std::size_t tail = utf8::IncompleteTail(rest);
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
    out_.resize(static_cast<std::size_t>(utf8::Decode(bytes, start) - out_.data()));
  }
  Text out_;
  std::string carry_;
};

// Bytes per code unit of the charsets built of fixed-width units (UTF-16 and UCS-2, UTF-32
// and UCS-4, under every name iconv knows them by); 1 for every other charset.
std::size_t UnitWidth(std::string_view charset) {
  static constexpr std::string_view kTwo[] = {
      "utf-16", "utf-16le", "utf-16be", "utf16", "utf16le", "utf16be", "ucs-2", "ucs-2le",
      "ucs-2be", "ucs2", "unicode", "csunicode", "unicodelittle", "unicodebig"};
  static constexpr std::string_view kFour[] = {
      "utf-32", "utf-32le", "utf-32be", "utf32", "utf32le", "utf32be", "ucs-4", "ucs-4le",
      "ucs-4be", "ucs4", "csucs4", "iso-10646", "10646-1:1993"};
  for (const auto name : kTwo)
    if (charset == name) return 2;
  for (const auto name : kFour)
    if (charset == name) return 4;
  return 1;
}

// Through iconv into UTF-16LE; what it cannot read becomes U+FFFD: one byte, or in a charset
// of wider units the whole unit, so that the rest of the page still decodes.
class IconvDecoder final : public BodyDecoder {
 public:
  IconvDecoder(iconv_t cd, std::size_t unitWidth) : cd_(cd), width_(unitWidth) {}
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
        carry_.erase(0, width_);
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
        const std::size_t skip = std::min(width_, inLeft);
        in += skip;
        inLeft -= skip;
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
  std::size_t width_;
  Text out_;
  std::string carry_;
};

bool SafeCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!(ascii::IsAlpha(c) || ascii::IsDigit(c) || c == '-' || c == '_' || c == '.' || c == ':' || c == '+'))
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
    const std::string name = ascii::ToLower(ascii::Trim(type.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < type.size() && ascii::IsBlank(type[j])) ++j;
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
      value = std::string(ascii::Trim(type.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
      i = end;
    }
    if (name == "charset") return ascii::ToLower(ascii::Trim(value));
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
  return std::make_unique<IconvDecoder>(cd, UnitWidth(charset));
}

Text DecodeBody(std::string_view bytes, std::string_view contentType) {
  auto decoder = MakeDecoder(contentType);
  decoder->expect(bytes.size());
  decoder->append(bytes);
  return decoder->finish();
}

}  // namespace kelvaro::net
