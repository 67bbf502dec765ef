#include "net/Charset.h"

#include <iconv.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "net/Limits.h"
#include "text/Ascii.h"
#include "text/Utf8.h"

namespace kelvaro::net {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Large text buffers ask for transparent huge pages, so that a page of a hundred megabytes
// costs a few hundred page faults instead of tens of thousands. Only the 2 MiB-aligned
// interior can be backed by huge pages; a kernel without them just says no.
void AskForHugePages([[maybe_unused]] const char16_t* data, [[maybe_unused]] std::size_t units) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const std::uintptr_t end = (start + units * sizeof(char16_t)) & ~std::uintptr_t{kHugePage - 1};
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Code units in memory of our own, not initialised: written once by a decoder, read once.
// From 2 MiB up the block is 2 MiB-aligned and a whole number of huge pages.
class Block {
 public:
  explicit Block(std::size_t units) {
    std::size_t bytes = units * sizeof(char16_t);
    aligned_ = bytes >= kHugePage;
    if (aligned_) {
      bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      data_ = static_cast<char16_t*>(::operator new(bytes, std::align_val_t{kHugePage}));
      AskForHugePages(data_, bytes / sizeof(char16_t));
    } else {
      data_ = static_cast<char16_t*>(::operator new(bytes));
    }
    capacity_ = bytes / sizeof(char16_t);
  }
  ~Block() { release(); }
  Block(Block&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), capacity_(other.capacity_), used_(other.used_), aligned_(other.aligned_) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block& operator=(Block&&) = delete;

  char16_t* end() { return data_ + used_; }
  std::size_t spare() const { return capacity_ - used_; }
  void grow(const char16_t* to) { used_ = static_cast<std::size_t>(to - data_); }
  TextView view() const { return {data_, used_}; }
  void release() {
    if (aligned_) ::operator delete(data_, std::align_val_t{kHugePage});
    else ::operator delete(data_);
    data_ = nullptr;
    capacity_ = used_ = 0;
  }

 private:
  char16_t* data_ = nullptr;
  std::size_t capacity_ = 0, used_ = 0;
  bool aligned_ = false;
};

// The text of one body as it is decoded, a slice of at most kSlice code units at a time: a
// decoder writes the slice at room() and ends it with commit(). Nothing is zero-filled
// before it is written.
//
// With a Content-Length the text is reserved to fit whole, each slice is decoded into a
// scratch buffer that stays in cache and appended from there, and the text is handed over
// as it is. Without one (or past the reserve) slices are decoded straight into blocks of
// memory of our own, each about as large as all the text before it up to kMaxBlock: nothing
// is copied while the body arrives, and at the end the blocks are joined into the text
// once, each freed as soon as it is copied, so that the most held is the text plus one block.
class TextOut {
 public:
  static constexpr std::size_t kSlice = 16 * 1024;

  // Before the first slice: room for units code units.
  void reserve(std::size_t units) {
    if (started_ || units == 0) return;
    started_ = true;
    text_.reserve(units);
    if (units * sizeof(char16_t) >= 2 * kHugePage) AskForHugePages(text_.data(), text_.capacity());
  }

  char16_t* room() {
    started_ = true;
    if (blocks_.empty() && text_.size() < text_.capacity()) {
      if (!scratch_) scratch_ = std::make_unique_for_overwrite<char16_t[]>(kSlice);
      return slice_ = scratch_.get();
    }
    return slice_ = block().end();
  }
  void commit(const char16_t* end) {
    if (slice_ != scratch_.get()) {
      blocks_.back().grow(end);
      return;
    }
    // What does not fit the reserve goes on in blocks: the reserved text never moves.
    const auto count = static_cast<std::size_t>(end - slice_);
    const std::size_t fits = std::min(count, text_.capacity() - text_.size());
    text_.append(slice_, fits);
    if (fits == count) return;
    Block& rest = block();
    rest.grow(std::copy(static_cast<const char16_t*>(slice_) + fits, end, rest.end()));
  }
  void push(char16_t unit) {
    char16_t* o = room();
    *o = unit;
    commit(o + 1);
  }

  Text take() {
    if (blocks_.empty()) return std::move(text_);
    Text all;
    const std::size_t total = held();
    all.reserve(total);
    if (total * sizeof(char16_t) >= 2 * kHugePage) AskForHugePages(all.data(), all.capacity());
    all.append(text_);
    text_ = Text();
    for (Block& block : blocks_) {
      all.append(block.view());
      block.release();
    }
    blocks_.clear();
    return all;
  }

 private:
  static constexpr std::size_t kFirstBlock = 4 * kSlice;
  static constexpr std::size_t kMaxBlock = 4 * 1024 * 1024;  // 8 MiB

  // The last block, or a new one when it has no room for a slice.
  Block& block() {
    if (blocks_.empty() || blocks_.back().spare() < kSlice) blocks_.emplace_back(std::clamp(held(), kFirstBlock, kMaxBlock));
    return blocks_.back();
  }
  std::size_t held() const {
    std::size_t units = text_.size();
    for (const Block& block : blocks_) units += block.view().size();
    return units;
  }

  Text text_;                             // the reserved text, when the length is known
  std::vector<Block> blocks_;             // the text past it, in order
  std::unique_ptr<char16_t[]> scratch_;
  char16_t* slice_ = nullptr;             // where the slice being written starts
  bool started_ = false;
};

// At most this much of a Content-Length is believed: no body is read past the client's limit.
std::size_t Believed(std::uint64_t length) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, limits::kMaxBodyBytes));
}

class Latin1Decoder final : public BodyDecoder {
 public:
  void expect(std::uint64_t length) override { out_.reserve(Believed(length)); }
  void append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::string_view slice = bytes.substr(0, TextOut::kSlice);
      char16_t* o = out_.room();
      for (const char c : slice) *o++ = static_cast<unsigned char>(c);
      out_.commit(o);
      bytes.remove_prefix(slice.size());
    }
  }
  Text finish() override { return out_.take(); }

 private:
  TextOut out_;
};

class Utf8Decoder final : public BodyDecoder {
 public:
  void expect(std::uint64_t length) override { out_.reserve(Believed(length)); }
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
    return out_.take();
  }

 private:
  // Bytes that end on a whole sequence, decoded a slice at a time; each slice ends before
  // an incomplete sequence too, so the slices decode as the whole.
  void emit(std::string_view bytes) {
    while (!bytes.empty()) {
      std::string_view slice = bytes.substr(0, TextOut::kSlice);
      if (slice.size() < bytes.size()) slice.remove_suffix(utf8::IncompleteTail(slice));
      out_.commit(utf8::Decode(slice, out_.room()));
      bytes.remove_prefix(slice.size());
    }
  }
  TextOut out_;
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

  // A unit of two or four bytes gives at most two code units; one byte at most one (a few
  // charsets give more, and the text then grows past the reserve).
  void expect(std::uint64_t length) override {
    const std::size_t bytes = Believed(length);
    out_.reserve(width_ == 1 ? bytes : bytes / 2 + 1);
  }
  void append(std::string_view bytes) override {
    std::size_t used = 0;
    // An incomplete sequence from the last piece takes this piece's bytes one at a time
    // until iconv can convert it.
    while (!carry_.empty() && used < bytes.size()) {
      carry_ += bytes[used++];
      const std::size_t left = run(carry_);
      carry_.erase(0, carry_.size() - left);
      if (carry_.size() > kMaxCarry) {
        out_.push(u'\uFFFD');
        carry_.erase(0, width_);
      }
    }
    if (used == bytes.size()) return;
    const std::string_view rest = bytes.substr(used);
    carry_.assign(rest.substr(rest.size() - run(rest)));
  }
  Text finish() override {
    if (!carry_.empty()) {
      out_.push(u'\uFFFD');  // an incomplete sequence at the end
      carry_.clear();
    }
    char16_t* units = out_.room();
    char* o = reinterpret_cast<char*>(units);
    std::size_t oLeft = TextOut::kSlice * sizeof(char16_t);
    ::iconv(cd_, nullptr, nullptr, &o, &oLeft);  // stateful encodings may still owe bytes
    flush(units, o);
    return out_.take();
  }

 private:
  // Converts bytes; returns how many at the end are an incomplete sequence left over.
  std::size_t run(std::string_view bytes) {
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
      char16_t* units = out_.room();
      char* o = reinterpret_cast<char*>(units);
      std::size_t oLeft = TextOut::kSlice * sizeof(char16_t);
      const std::size_t r = ::iconv(cd_, &in, &inLeft, &o, &oLeft);
      const int err = errno;
      flush(units, o);
      if (r != static_cast<std::size_t>(-1)) continue;
      if (err == E2BIG) continue;
      if (err == EILSEQ) {
        out_.push(u'\uFFFD');
        const std::size_t skip = std::min(width_, inLeft);
        in += skip;
        inLeft -= skip;
        continue;
      }
      return inLeft;  // EINVAL: the rest may be completed by the next piece
    }
    return 0;
  }
  // iconv wrote UTF-16LE from units to end, whole code units: in the host's order once
  // swapped where the host is big-endian.
  void flush(char16_t* units, const char* end) {
    char16_t* last = units + (end - reinterpret_cast<const char*>(units)) / 2;
    if constexpr (std::endian::native == std::endian::big)
      for (char16_t* u = units; u < last; ++u) *u = static_cast<char16_t>((*u >> 8) | (*u << 8));
    out_.commit(last);
  }
  static constexpr std::size_t kMaxCarry = 16;  // longer than any character of any charset
  iconv_t cd_;
  std::size_t width_;
  TextOut out_;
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
