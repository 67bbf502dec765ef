// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Failures of a fetch. Each carries its kind, for code that decides what to do, and the
// UTF-8 message the user reads, from one table (HttpError.cpp), as what().

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvaro::net {

// One kind per message. The comment is the message's pattern; each {} is filled in order.
enum class Failure {
  // The fetch itself.
  kStatus,             // {}: the status line as received, for any status that is not a result
  kHttpsNotSupported,  // IOHandler value is not valid
  kUnknownProtocol,    // Unknown Protocol
  kAbandoned,          // The fetch was abandoned.
  kBodyTooLarge,       // The response body is larger than {}.  (the limit, e.g. "256 MiB")
  // The address, given or from a redirect.
  kNoHost,             // The address has no host name.
  kMalformedHost,      // The address has a malformed host name.
  kInvalidPort,        // The address has an invalid port: "{}".
  kControlCharacter,   // {} contains a control character ({}) at position {} and was not requested.
  // The connection.
  kSocket,             // Socket Error # {}\r\n{}
  kClosedGracefully,   // Connection Closed Gracefully.
  kReadTimeout,        // Read timed out.
  // The response head.
  kNoStatusLine,         // The response does not start with an HTTP status line.
  kBadStatusLine,        // The response does not start with an HTTP status line: "{}".
  kUnsupportedVersion,   // The server answered with HTTP/{}.{}, which this program does not read.
  kStatusLineTooLong,    // The response's status line is too long.
  kHeaderLineTooLong,    // A header line of the response is too long.
  kHeadTooLong,          // The response head is too long.
  kTooManyHeaders,       // The response has too many header lines.
  kHeadCut,              // The connection closed before the end of the response head.
  kStrayControl,         // The response head contains a stray control character.
  kFoldedFirstLine,      // The response head starts with a folded line.
  kHeaderWithoutColon,   // The response has a header line without a colon: "{}".
  kBadHeaderName,        // The response has a malformed header name: "{}".
  kTooManyInterim,       // The server sent too many interim (1xx) responses.
  // The response body's framing.
  kUnsupportedCoding,    // The response uses the transfer coding "{}", which this program does not read.
  kBadCodings,           // The response's transfer codings are malformed.
  kBadContentLength,     // The response has an invalid Content-Length: "{}".
  kConflictingLength,    // The response has conflicting Content-Length values.
  kBodyCut,              // The connection closed after {} of {} bytes of the response body.
  kChunkedCut,           // The connection closed inside the chunked response body.
  kChunkLineTooLong,     // A chunk size line of the response is too long.
  kBadChunkSize,         // The response has an invalid chunk size: "{}".
  kChunkTooLong,         // The chunked response body is malformed: a chunk is longer than its size.
  kTrailerLineTooLong,   // A trailer line of the response is too long.
  kTooManyTrailers,      // The response has too many trailer lines.
};

// The kind's name ("kStatus", for tests and logs), its pattern from the table, and the
// message with its {} filled in order by args (a missing argument leaves "{}" out; an
// extra one is ignored).
std::string_view FailureName(Failure kind);
std::string_view FailurePattern(Failure kind);
std::string FailureMessage(Failure kind, std::initializer_list<std::string_view> args = {});

class HttpError : public std::runtime_error {
 public:
  explicit HttpError(Failure kind, std::initializer_list<std::string_view> args = {})
      : runtime_error(FailureMessage(kind, args)), kind_(kind) {}
  Failure kind() const { return kind_; }

 private:
  Failure kind_;
};

// kSocket: "Socket Error # <number>\r\n<text>", numbered as on Windows.
class SocketError : public HttpError {
 public:
  SocketError(int number, const std::string& text);
  int number() const { return number_; }

 private:
  int number_;
};

}  // namespace kelvaro::net
