// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading an HTTP/1.x response from a Stream: status line, headers, body framing.
// Knows nothing of sockets, so tests and the fuzzer feed it from memory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/HttpError.h"
#include "net/Stream.h"

namespace kelvaro::net {

// A buffered reader over a stream; counts the bytes it has taken from it.
class Reader {
 public:
  explicit Reader(Stream& stream);
  enum class Line { kOk, kEnd, kCut };  // a line; end before any byte; end inside the line
  // One line through LF, CR LF removed. Throws HttpError(tooLong) past maxLength bytes.
  Line readLine(std::string& line, std::size_t maxLength, Failure tooLong);
  // Up to n bytes from the buffer (refilled when empty); empty at the end of the stream.
  std::string_view take(std::size_t n);
  std::uint64_t received() const { return received_; }
  std::uint64_t consumed() const { return received_ - (end_ - pos_); }  // handed out as lines or bytes
  bool hasBuffered() const { return pos_ < end_; }

 private:
  bool fill();
  Stream& stream_;
  std::unique_ptr<char[]> buffer_;  // kReadBuffer bytes, not cleared: only what was read is read
  std::size_t pos_ = 0, end_ = 0;
  std::uint64_t received_ = 0;
};

struct ResponseHead {
  std::string statusLine;  // as received, without CR LF
  int major = 1, minor = 1, status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // name as received, value trimmed
  // The first value of the header (case-insensitive name), or null.
  const std::string* find(std::string_view name) const;
  std::vector<std::string> all(std::string_view name) const;
};

// One response head, interim (1xx) or final. Throws HttpError when malformed or cut
// (kClosedGracefully when the stream ends before a complete status line). Empty lines before
// the status line are skipped; they count towards the head's size bound.
ResponseHead ReadHead(Reader& reader);
// The final response head: interim responses are read and skipped. A 101 ends the reading as
// a final head does: what follows it belongs to another protocol, and nothing of it is read.
ResponseHead ReadFinalHead(Reader& reader);

struct BodyPlan {
  enum class Framing { kNone, kLength, kChunked, kUntilClose } framing = Framing::kNone;
  std::uint64_t length = 0;
  bool keepAlive = false;  // the connection may serve another request afterwards
};
// How the body of a response to GET is framed. Throws HttpError on a bad or conflicting
// Content-Length or a transfer coding the client does not read.
BodyPlan PlanBody(const ResponseHead& head);

// Where body bytes go, piece by piece, as they arrive.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual void expect(std::uint64_t /*length*/) {}  // the Content-Length, before any bytes
  virtual void append(std::string_view bytes) = 0;
};

// Reads the body into out, or drops it when out is null. Dropping stops after dropLimit
// bytes, and returns false, since the connection can then not serve another request.
// Throws HttpError when the body is cut short or its chunked framing is broken.
bool ReadBody(Reader& reader, const BodyPlan& plan, BodySink* out,
              std::uint64_t dropLimit = UINT64_MAX);
// The same into a string.
bool ReadBody(Reader& reader, const BodyPlan& plan, std::string* out,
              std::uint64_t dropLimit = UINT64_MAX);

// Header bytes as UTF-8 text for a message: kept when already UTF-8, else read as ISO-8859-1.
std::string HeaderBytesAsUtf8(std::string_view bytes);

}  // namespace kelvaro::net
