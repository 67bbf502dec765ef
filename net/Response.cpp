// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Response.h"

#include <algorithm>
#include <cstring>

#include "net/HttpError.h"
#include "net/Limits.h"
#include "text/Ascii.h"
#include "text/Text.h"

namespace kelvaro::net {

namespace {

using ascii::EqualNoCase;
using ascii::IsDigit;
using ascii::Trim;

// RFC 9110 token characters, for header names.
bool IsTokenChar(char c) {
  if (ascii::IsAlpha(c) || IsDigit(c)) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A short, printable quote of bad input for a message.
std::string Quote(std::string_view bytes) {
  std::string out;
  for (char c : bytes.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u >= 0x7F) ? '?' : c;
  }
  if (bytes.size() > 40) out += "...";
  return out;
}

// Comma-separated list elements of all values of one header, trimmed, lower case.
std::vector<std::string> ListTokens(const ResponseHead& head, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& value : head.all(name)) {
    std::size_t at = 0;
    while (at <= value.size()) {
      auto comma = value.find(',', at);
      if (comma == std::string::npos) comma = value.size();
      auto item = Trim(std::string_view(value).substr(at, comma - at));
      if (!item.empty()) out.push_back(ascii::ToLower(item));
      at = comma + 1;
    }
  }
  return out;
}

bool ParseStatusLine(std::string_view line, ResponseHead& head) {
  // HTTP/<d>.<d> SP <3 digits> [SP reason]
  if (line.size() < 12 || line.substr(0, 5) != "HTTP/") return false;
  if (!IsDigit(line[5]) || line[6] != '.' || !IsDigit(line[7]) || line[8] != ' ') return false;
  if (!IsDigit(line[9]) || !IsDigit(line[10]) || !IsDigit(line[11])) return false;
  if (line.size() > 12 && line[12] != ' ') return false;
  head.major = line[5] - '0';
  head.minor = line[7] - '0';
  head.status = ascii::ParseUnsigned<int>(line.substr(9, 3)).value_or(0);
  return head.status >= 100;
}

void CheckControl(std::string_view line) {
  for (char c : line)
    if (c == '\r' || c == '\0')
      throw HttpError(Failure::kStrayControl);
}

}  // namespace

Reader::Reader(Stream& stream)
    : stream_(stream), buffer_(std::make_unique_for_overwrite<char[]>(limits::kReadBuffer)) {}

bool Reader::fill() {
  pos_ = 0;
  end_ = stream_.read(buffer_.get(), limits::kReadBuffer);
  received_ += end_;
  return end_ > 0;
}

Reader::Line Reader::readLine(std::string& line, std::size_t maxLength, Failure tooLong) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ == end_ && !fill()) return any ? Line::kCut : Line::kEnd;
    any = true;
    const char* start = buffer_.get() + pos_;
    const void* lf = std::memchr(start, '\n', end_ - pos_);
    const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : end_ - pos_;
    if (line.size() + take > maxLength + 1) throw HttpError(tooLong);  // +1: room for a CR
    line.append(start, take);
    pos_ += take;
    if (lf) {
      ++pos_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > maxLength) throw HttpError(tooLong);
      return Line::kOk;
    }
  }
}

std::string_view Reader::take(std::size_t n) {
  if (pos_ == end_ && !fill()) return {};
  const std::size_t count = std::min(n, end_ - pos_);
  const std::string_view bytes(buffer_.get() + pos_, count);
  pos_ += count;
  return bytes;
}

const std::string* ResponseHead::find(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (EqualNoCase(k, name)) return &v;
  return nullptr;
}

std::vector<std::string> ResponseHead::all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (EqualNoCase(k, name)) out.push_back(v);
  return out;
}

ResponseHead ReadHead(Reader& reader) {
  ResponseHead head;
  std::string line;
  // The head's bytes: stray empty lines before the status line with their line ends (a
  // server may send any number of them, but not without end), the other lines without.
  std::uint64_t total = 0;
  const std::uint64_t start = reader.consumed();
  for (;;) {
    const auto r = reader.readLine(line, limits::kMaxHeadLine, Failure::kStatusLineTooLong);
    if (r != Reader::Line::kOk) throw HttpError(Failure::kClosedGracefully);
    if (!line.empty()) break;
    total = reader.consumed() - start;
    if (total > limits::kMaxHeadBytes) throw HttpError(Failure::kHeadTooLong);
  }
  if (!ParseStatusLine(line, head)) throw HttpError(Failure::kBadStatusLine, {Quote(line)});
  if (head.major != 1)
    throw HttpError(Failure::kUnsupportedVersion, {std::to_string(head.major), std::to_string(head.minor)});
  CheckControl(line);
  head.statusLine = line;
  total += line.size();
  if (total > limits::kMaxHeadBytes) throw HttpError(Failure::kHeadTooLong);

  for (;;) {
    const auto r = reader.readLine(line, limits::kMaxHeadLine, Failure::kHeaderLineTooLong);
    if (r != Reader::Line::kOk) throw HttpError(Failure::kHeadCut);
    if (line.empty()) return head;
    total += line.size();
    if (total > limits::kMaxHeadBytes) throw HttpError(Failure::kHeadTooLong);
    CheckControl(line);
    if (line.front() == ' ' || line.front() == '\t') {
      // An obsolete folded line continues the previous header's value.
      if (head.headers.empty()) throw HttpError(Failure::kFoldedFirstLine);
      auto& value = head.headers.back().second;
      const auto more = Trim(line);
      if (!more.empty()) {
        if (!value.empty()) value += ' ';
        value += more;
      }
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) throw HttpError(Failure::kHeaderWithoutColon, {Quote(line)});
    // Whitespace before the colon is dropped, as a proxy would.
    const auto name = Trim(std::string_view(line).substr(0, colon));
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
      throw HttpError(Failure::kBadHeaderName, {Quote(line)});
    if (head.headers.size() >= limits::kMaxHeaderCount) throw HttpError(Failure::kTooManyHeaders);
    head.headers.emplace_back(std::string(name), std::string(Trim(std::string_view(line).substr(colon + 1))));
  }
}

ResponseHead ReadFinalHead(Reader& reader) {
  for (int interim = 0;; ++interim) {
    ResponseHead head = ReadHead(reader);
    // After a 101 the connection speaks the protocol it switched to, not HTTP: the fetch
    // ends with this status, as with any other that is not a page.
    if (head.status >= 200 || head.status == 101) return head;
    if (interim >= limits::kMaxInterimResponses) throw HttpError(Failure::kTooManyInterim);
  }
}

BodyPlan PlanBody(const ResponseHead& head) {
  BodyPlan plan;
  const auto connection = ListTokens(head, "Connection");
  const auto has = [&](std::string_view t) {
    return std::find(connection.begin(), connection.end(), t) != connection.end();
  };
  plan.keepAlive = head.minor >= 1 ? !has("close") : has("keep-alive") && !has("close");

  if (head.status < 200 || head.status == 204 || head.status == 304) {
    plan.framing = BodyPlan::Framing::kNone;
    if (head.status == 101) plan.keepAlive = false;  // the connection went to another protocol
    return plan;
  }

  if (!head.all("Transfer-Encoding").empty()) {
    auto codings = ListTokens(head, "Transfer-Encoding");
    for (auto& c : codings) c = std::string(Trim(c.substr(0, c.find(';'))));
    int chunked = 0;
    for (const auto& c : codings) {
      if (c == "chunked") ++chunked;
      else if (c != "identity") throw HttpError(Failure::kUnsupportedCoding, {Quote(c)});
    }
    if (chunked > 1) throw HttpError(Failure::kBadCodings);  // chunked is applied once at most
    // Identity alone is no coding at all: a Content-Length frames the body as it would
    // without the header.
    const bool lengthFrames = chunked == 0 && !head.all("Content-Length").empty();
    if (!lengthFrames) {
      // Content-Length beside chunked is ignored; the connection is not trusted for another
      // request after such a response.
      if (!head.all("Content-Length").empty()) plan.keepAlive = false;
      if (!codings.empty() && codings.back() == "chunked") {
        plan.framing = BodyPlan::Framing::kChunked;
      } else {
        // Chunked not last, or no coding: the close ends the body (RFC 9112, 6.3).
        plan.framing = BodyPlan::Framing::kUntilClose;
        plan.keepAlive = false;
      }
      return plan;
    }
  }

  const auto lengths = head.all("Content-Length");
  if (lengths.empty()) {
    plan.framing = BodyPlan::Framing::kUntilClose;
    plan.keepAlive = false;
    return plan;
  }
  bool first = true;
  for (const auto& value : lengths) {
    std::size_t at = 0;
    for (;;) {
      auto comma = value.find(',', at);
      if (comma == std::string::npos) comma = value.size();
      // Leading zeros are allowed; a value past 64 bits is not a length.
      const auto n = ascii::ParseUnsigned<std::uint64_t>(Trim(std::string_view(value).substr(at, comma - at)));
      if (!n) throw HttpError(Failure::kBadContentLength, {Quote(value)});
      if (!first && *n != plan.length) throw HttpError(Failure::kConflictingLength);
      plan.length = *n;
      first = false;
      if (comma == value.size()) break;
      at = comma + 1;
    }
  }
  plan.framing = BodyPlan::Framing::kLength;
  return plan;
}

namespace {

// Reads exactly n bytes (to out or dropped); false when the stream ends first.
bool ReadExactly(Reader& reader, BodySink* out, std::uint64_t n, std::uint64_t* got) {
  while (n > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 30));
    const std::string_view bytes = reader.take(step);
    if (bytes.empty()) return false;
    if (out) out->append(bytes);
    n -= bytes.size();
    if (got) *got += bytes.size();
  }
  return true;
}

class StringSink final : public BodySink {
 public:
  explicit StringSink(std::string& s) : s_(s) {}
  void expect(std::uint64_t length) override {
    s_.reserve(s_.size() + static_cast<std::size_t>(std::min(length, limits::kMaxBodyReserve)));
  }
  void append(std::string_view bytes) override { s_.append(bytes); }

 private:
  std::string& s_;
};

// The hex digits up to blanks or extensions; leading zeros are allowed.
std::uint64_t ParseChunkSize(std::string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && ascii::IsHexDigit(line[digits])) ++digits;
  const auto n = ascii::ParseUnsigned<std::uint64_t>(line.substr(0, digits), 16);
  const auto rest = Trim(line.substr(digits));
  if (!n || *n > limits::kMaxChunkSize || (!rest.empty() && rest.front() != ';'))
    throw HttpError(Failure::kBadChunkSize, {Quote(line)});
  return *n;
}

}  // namespace

bool ReadBody(Reader& reader, const BodyPlan& plan, std::string* out, std::uint64_t dropLimit) {
  if (!out) return ReadBody(reader, plan, static_cast<BodySink*>(nullptr), dropLimit);
  StringSink sink(*out);
  return ReadBody(reader, plan, &sink, dropLimit);
}

bool ReadBody(Reader& reader, const BodyPlan& plan, BodySink* out, std::uint64_t dropLimit) {
  using F = BodyPlan::Framing;
  switch (plan.framing) {
    case F::kNone:
      return true;
    case F::kLength: {
      if (!out && plan.length > dropLimit) return false;
      if (out) out->expect(plan.length);
      std::uint64_t got = 0;
      if (!ReadExactly(reader, out, plan.length, &got))
        throw HttpError(Failure::kBodyCut, {std::to_string(got), std::to_string(plan.length)});
      return true;
    }
    case F::kUntilClose: {
      if (!out) return false;  // the connection ends with this body anyway
      for (;;) {
        const std::string_view bytes = reader.take(limits::kReadBuffer);
        if (bytes.empty()) break;
        out->append(bytes);
      }
      return true;
    }
    case F::kChunked: {
      const HttpError cut(Failure::kChunkedCut);
      std::string line;
      std::uint64_t dropped = 0;
      for (;;) {
        const auto r = reader.readLine(line, limits::kMaxChunkLine, Failure::kChunkLineTooLong);
        if (r != Reader::Line::kOk) throw cut;
        const std::uint64_t size = ParseChunkSize(line);
        if (size == 0) break;
        if (!out && dropped + size > dropLimit) return false;
        dropped += size;
        if (!ReadExactly(reader, out, size, nullptr)) throw cut;
        const auto end = reader.readLine(line, 2, Failure::kChunkTooLong);
        if (end != Reader::Line::kOk) throw cut;
        if (!line.empty()) throw HttpError(Failure::kChunkTooLong);
      }
      // Trailer lines are read and ignored.
      std::size_t trailerBytes = 0;
      for (std::size_t count = 0;; ++count) {
        const auto r = reader.readLine(line, limits::kMaxHeadLine, Failure::kTrailerLineTooLong);
        if (r != Reader::Line::kOk) throw cut;
        if (line.empty()) return true;
        trailerBytes += line.size();
        if (count >= limits::kMaxTrailerCount || trailerBytes > limits::kMaxTrailerBytes)
          throw HttpError(Failure::kTooManyTrailers);
      }
    }
  }
  return true;
}

std::string HeaderBytesAsUtf8(std::string_view bytes) {
  // Valid UTF-8 stays; anything else is read byte by byte as ISO-8859-1.
  const std::string asUtf8 = ToUtf8(FromUtf8(bytes));
  if (asUtf8 == bytes) return asUtf8;
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace kelvaro::net
