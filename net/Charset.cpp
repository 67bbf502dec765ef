// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Charset.h"

#include <iconv.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "net/Limits.h"
#include "text/Ascii.h"
#include "text/TextBlocks.h"
#include "text/Utf8.h"

// The build names the toolchains that have the call (net/CMakeLists.txt builds this file as
// C++23 for it); there the zero-filling fallback below must never be taken unnoticed.
#if defined(KELVARO_REQUIRE_OVERWRITE) && !defined(__cpp_lib_string_resize_and_overwrite)
#error "std::basic_string::resize_and_overwrite is missing: is net/Charset.cpp built as C++23?"
#endif

namespace kelvaro::net {

namespace {

using blockmemory::kHugePage;

// A capacity of at least units from which the allocation, with the terminator and the
// allocator's header and rounding (32 bytes at most), is a whole number of huge pages: the
// system may then place it on a huge-page boundary, and every page of it after the first
// (where the allocator wrote its header before the advice) can be a huge one.
std::size_t HugeFit(std::size_t units) {
  constexpr std::size_t kPerHuge = kHugePage / sizeof(char16_t);
  constexpr std::size_t kOverhead = 1 + 32 / sizeof(char16_t);
  if (units < 2 * kPerHuge) return units;
  return (units + kOverhead + kPerHuge - 1) / kPerHuge * kPerHuge - kOverhead;
}

// A large text's memory made ready on a thread of its own, a little ahead of the decoder: the
// system clears every new page before it hands it over, which for a page of tens of megabytes
// takes longer than decoding it, and on another core it takes nothing from the decoder. The
// pages are asked for (MADV_POPULATE_WRITE, which writes nothing into them) at most kLead
// bytes past what the decoder has written, so an endless or lying body holds no more than
// that beyond its text; release gives back what the text did not use. Without the call (Linux
// before 5.14) the thread ends at once and the decoder touches its pages itself.
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
class PageAhead {
 public:
  static constexpr std::uintptr_t kLead = 16 << 20;

  // Pages of [data, data + units) up to its last huge-page boundary: the small pages past it
  // are left to the decoder, since a text often ends short of what was reserved for it.
  PageAhead(const char16_t* data, std::size_t units)
      : begin_(PageUp(reinterpret_cast<std::uintptr_t>(data))),
        end_(std::max(begin_, HugeDown(reinterpret_cast<std::uintptr_t>(data + units)))),
        written_(begin_),
        ready_(begin_),
        thread_([this] { run(); }) {}
  ~PageAhead() { stop(); }
  PageAhead(const PageAhead&) = delete;
  PageAhead& operator=(const PageAhead&) = delete;

  // The decoder has written up to end; told once per huge page, so it costs nothing per slice.
  void reached(const char16_t* end) {
    const auto at = reinterpret_cast<std::uintptr_t>(end);
    if ((at ^ told_) < kHugePage) return;
    told_ = at;
    {
      const std::lock_guard lock(mutex_);
      written_ = at;
    }
    changed_.notify_one();
  }

  // Stops the thread; then gives back the pages made ready past used (the text's end).
  void release(const char16_t* used) {
    stop();
    const std::uintptr_t from = PageUp(reinterpret_cast<std::uintptr_t>(used));
    if (ready_ > from) (void)::madvise(reinterpret_cast<void*>(from), ready_ - from, MADV_DONTNEED);
  }

 private:
  static std::uintptr_t PageSize() {
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
  }
  static std::uintptr_t PageUp(std::uintptr_t a) { return (a + PageSize() - 1) & ~(PageSize() - 1); }
  static std::uintptr_t PageDown(std::uintptr_t a) { return a & ~(PageSize() - 1); }
  static std::uintptr_t HugeDown(std::uintptr_t a) { return a & ~std::uintptr_t{kHugePage - 1}; }

  void run() {
    std::unique_lock lock(mutex_);
    for (bool first = true;; first = false) {
      // The first huge page is the one the decoder starts in (its small pages are taken one
      // by one otherwise); after it, never the one the decoder writes in or one behind it,
      // since a page both fault at once is cleared twice.
      const auto next = [&] { return first ? ready_ : std::max(ready_, HugeDown(written_) + kHugePage); };
      changed_.wait(lock, [&] { return stopping_ || next() >= end_ || next() < written_ + kLead; });
      const std::uintptr_t from = next();
      if (stopping_ || from >= end_) return;
      // Whole pages (the call takes no other), one huge page at a time, so that a stop waits
      // for no more.
      const std::uintptr_t to = std::min({end_, PageUp(written_ + kLead), HugeDown(from) + kHugePage});
      lock.unlock();
      const bool ok = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
      lock.lock();
      if (!ok) return;
      ready_ = to;
    }
  }
  void stop() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }

  const std::uintptr_t begin_, end_;
  std::uintptr_t told_ = 0;  // the decoder's side only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uintptr_t written_, ready_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is set
};
#endif

// Where memory that is reserved but not yet written costs nothing but address space (Linux
// backs a page only once it is touched), a body of unknown length reserves the most it may
// grow to, once, and is never moved again. Elsewhere (Windows charges what is allocated
// against the commit limit) it grows geometrically.
#if defined(__linux__)
constexpr bool kUntouchedIsFree = sizeof(void*) >= 8;
#else
constexpr bool kUntouchedIsFree = false;
#endif

// The text of one body, decoded straight into its final place: a decoder writes a slice of at
// most kSlice code units at the end of the text, and that is the text handed over. With a
// Content-Length the text is reserved to fit whole, up to kMaxBodyReserve of body (Claimed).
// Without one, or past that, it starts small, so a short page costs little; once past that it
// takes the most the body may need at once where untouched memory is free, else it doubles,
// copying what it has.
class TextOut {
 public:
  static constexpr std::size_t kSlice = 16 * 1024;

  // most: the code units the body can give at most, as far as the reservation is concerned.
  // feed, where there is one, is shown the text as it grows.
  TextOut(std::size_t most, TextFeed* feed) : most_(most), feed_(feed) {}
  ~TextOut() {
    if (feed_) feed_->Handover();
  }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // Before the first slice: room for units code units.
  void reserve(std::size_t units) {
    if (started_ || units == 0) return;
    started_ = true;
    hold(HugeFit(units), units);
  }

  // Lets fill write at most `most` code units at the end of the text; fill returns the end of
  // what it wrote.
  template <typename Fill>
  void write(std::size_t most, Fill&& fill) {
    started_ = true;
    const std::size_t size = text_.size();
    if (text_.capacity() - size < most) grow(size + most);
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The slice is written where it stays, never filled first: the capacity is already there.
    text_.resize_and_overwrite(size + most, [&](char16_t* data, std::size_t) {
      return static_cast<std::size_t>(fill(data + size) - data);
    });
#else
    // Without the call a slice is zero-filled before it is written, while it is in the cache:
    // the text is still never copied.
    text_.resize(size + most);
    text_.resize(static_cast<std::size_t>(fill(text_.data() + size) - text_.data()));
#endif
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (ahead_) ahead_->reached(text_.data() + text_.size());
#endif
    if (feed_) {
      if (text_.data() != placed_) place();  // the first units, still in the string itself
      feed_->Publish(text_.size());
    }
  }
  void push(char16_t unit) {
    write(1, [unit](char16_t* o) {
      *o = unit;
      return o + 1;
    });
  }

  Text take() {
    if (feed_) feed_->Handover();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Past the terminator: that page stays.
    if (ahead_) ahead_->release(text_.data() + text_.size() + 1);
    ahead_.reset();
#endif
    return std::move(text_);
  }

 private:
  static constexpr std::size_t kFirst = 64 * 1024;

  void grow(std::size_t need) {
    std::size_t want = std::max({need, 2 * text_.capacity(), kFirst});
    if (kUntouchedIsFree && want > kFirst && most_ > want) {
      try {
        hold(HugeFit(most_), most_);
        return;
      } catch (const std::bad_alloc&) {
        // The system counts untouched memory after all: grow as elsewhere.
      }
    }
    hold(HugeFit(want), want);
  }
  // Huge pages only up to the units asked for: the rounding past them stays in small pages,
  // so a text that fills what it asked for holds no more memory than that.
  // A large text's pages are made ready ahead of the decoder, up to the units asked for.
  void hold(std::size_t capacity, std::size_t asked) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    ahead_.reset();  // before the text moves
#endif
    if (feed_) {
      const auto moving = feed_->Moving();
      text_.reserve(capacity);
      feed_->Moved(moving, placed_ = text_.data());
    } else {
      text_.reserve(capacity);
    }
    if (asked < 2 * kHugePage / sizeof(char16_t)) return;
    blockmemory::AdviseHugePages(text_.data(), asked * sizeof(char16_t));
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    try {
      ahead_.emplace(text_.data(), asked);
      ahead_->reached(text_.data() + text_.size());
    } catch (const std::exception&) {
      ahead_.reset();  // no thread to be had: the decoder touches its pages itself
    }
#endif
  }
  void place() {
    const auto moving = feed_->Moving();
    feed_->Moved(moving, placed_ = text_.data());
  }

  Text text_;
  std::size_t most_;
  TextFeed* feed_;
  const char16_t* placed_ = nullptr;  // where the feed was last told the text lies
  bool started_ = false;
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  std::optional<PageAhead> ahead_;  // after text_: stops before the text is freed
#endif
};

// At most this much of a length is believed: no body is read past the client's bound.
std::size_t Believed(std::uint64_t length, std::uint64_t bound) {
  return static_cast<std::size_t>(std::min({length, bound, limits::kMaxBodyBytes}));
}

// The body bytes a Content-Length reserves text for before the first byte: what is believed,
// up to kMaxBodyReserve, so a false huge length costs nothing. A body that outgrows it grows as
// one without a length does.
std::size_t Claimed(std::uint64_t length, std::uint64_t bound) {
  return Believed(std::min(length, limits::kMaxBodyReserve), bound);
}

class Latin1Decoder final : public BodyDecoder {
 public:
  Latin1Decoder(std::uint64_t bound, TextFeed* feed) : bound_(bound), out_(Believed(bound, bound), feed) {}
  void expect(std::uint64_t length) override { out_.reserve(Claimed(length, bound_)); }
  void append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::string_view slice = bytes.substr(0, TextOut::kSlice);
      out_.write(slice.size(), [slice](char16_t* o) {
        for (const char c : slice) *o++ = static_cast<unsigned char>(c);
        return o;
      });
      bytes.remove_prefix(slice.size());
    }
  }
  Text finish() override { return out_.take(); }

 private:
  std::uint64_t bound_;
  TextOut out_;
};

class Utf8Decoder final : public BodyDecoder {
 public:
  Utf8Decoder(std::uint64_t bound, TextFeed* feed) : bound_(bound), out_(Believed(bound, bound), feed) {}
  void expect(std::uint64_t length) override { out_.reserve(Claimed(length, bound_)); }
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
      out_.write(slice.size(), [slice](char16_t* o) { return utf8::Decode(slice, o); });
      bytes.remove_prefix(slice.size());
    }
  }
  std::uint64_t bound_;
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

// iconv wrote UTF-16LE from units to end, whole code units: in the host's order once
// swapped where the host is big-endian. Returns the end of the code units.
char16_t* InHostOrder(char16_t* units, const char* end) {
  char16_t* last = units + (end - reinterpret_cast<const char*>(units)) / 2;
  if constexpr (std::endian::native == std::endian::big)
    for (char16_t* u = units; u < last; ++u) *u = static_cast<char16_t>((*u >> 8) | (*u << 8));
  return last;
}

// Through iconv into UTF-16LE; what it cannot read becomes U+FFFD: one byte, or in a charset
// of wider units the whole unit, so that the rest of the page still decodes.
class IconvDecoder final : public BodyDecoder {
 public:
  IconvDecoder(iconv_t cd, std::size_t unitWidth, std::uint64_t bound, TextFeed* feed)
      : cd_(cd), width_(unitWidth), bound_(bound), out_(unitsFor(Believed(bound, bound)) + kRoom, feed) {}
  ~IconvDecoder() override { ::iconv_close(cd_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  void expect(std::uint64_t length) override { out_.reserve(unitsFor(Claimed(length, bound_)) + kRoom); }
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
    out_.write(kRoom, [this](char16_t* units) {
      char* o = reinterpret_cast<char*>(units);
      std::size_t oLeft = kRoom * sizeof(char16_t);
      ::iconv(cd_, nullptr, nullptr, &o, &oLeft);  // stateful encodings may still owe bytes
      return InHostOrder(units, o);
    });
    return out_.take();
  }

 private:
  // A unit of two or four bytes gives at most two code units; one byte at most one (a few
  // charsets give more, and the text then grows past the reserve).
  std::size_t unitsFor(std::size_t bytes) const { return width_ == 1 ? bytes : bytes / 2 + 1; }

  // Converts bytes; returns how many at the end are an incomplete sequence left over.
  std::size_t run(std::string_view bytes) {
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
      // Room for what the bytes left give, and for any one character past that.
      const std::size_t room = std::min(unitsFor(inLeft) + kRoom, TextOut::kSlice);
      std::size_t r = 0;
      int err = 0;
      out_.write(room, [&](char16_t* units) {
        char* o = reinterpret_cast<char*>(units);
        std::size_t oLeft = room * sizeof(char16_t);
        r = ::iconv(cd_, &in, &inLeft, &o, &oLeft);
        err = errno;
        return InHostOrder(units, o);
      });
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
  static constexpr std::size_t kMaxCarry = 16;  // longer than any character of any charset
  static constexpr std::size_t kRoom = 16;      // code units, more than any one character gives
  iconv_t cd_;
  std::size_t width_;
  std::uint64_t bound_;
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

std::unique_ptr<BodyDecoder> MakeDecoder(std::string_view contentType, std::uint64_t maxBytes, TextFeed* feed) {
  const std::string charset = CharsetOf(contentType);
  if (charset == "utf-8" || charset == "utf8") return std::make_unique<Utf8Decoder>(maxBytes, feed);
  if (charset.empty() || charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" ||
      charset == "l1" || !SafeCharsetName(charset))
    return std::make_unique<Latin1Decoder>(maxBytes, feed);
  const iconv_t cd = ::iconv_open("UTF-16LE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::make_unique<Latin1Decoder>(maxBytes, feed);
  return std::make_unique<IconvDecoder>(cd, UnitWidth(charset), maxBytes, feed);
}

Text DecodeBody(std::string_view bytes, std::string_view contentType) {
  auto decoder = MakeDecoder(contentType);
  decoder->expect(bytes.size());
  decoder->append(bytes);
  return decoder->finish();
}

}  // namespace kelvaro::net
