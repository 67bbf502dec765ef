// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/HttpError.h"

#include <array>
#include <cstddef>

namespace kelvaro::net {

namespace {

// One table row: the failure kind, the enumerator's own spelling made by stringizing it in ROW,
// and the message pattern whose "{}" holes FailureMessage fills.
struct Row {
  Failure kind;
  std::string_view name;
  std::string_view pattern;
};

// Every message a fetch can fail with, in the order of Failure.
#define ROW(kind, pattern) Row{Failure::kind, #kind, pattern}
// The enum's value indexes this table directly, so a row added out of order would give a kind
// another kind's message; InOrder rejects that at compile time.
constexpr std::array kTable = {
    ROW(kStatus, "{}"),
    ROW(kHttpsNotSupported, "IOHandler value is not valid"),
    ROW(kUnknownProtocol, "Unknown Protocol"),
    ROW(kAbandoned, "The fetch was abandoned."),
    ROW(kBodyTooLarge, "The response body is larger than {}."),
    ROW(kNoHost, "The address has no host name."),
    ROW(kMalformedHost, "The address has a malformed host name."),
    ROW(kInvalidPort, "The address has an invalid port: \"{}\"."),
    ROW(kControlCharacter, "{} contains a control character ({}) at position {} and was not requested."),
    ROW(kSocket, "Socket Error # {}\r\n{}"),
    ROW(kClosedGracefully, "Connection Closed Gracefully."),
    ROW(kReadTimeout, "Read timed out."),
    ROW(kNoStatusLine, "The response does not start with an HTTP status line."),
    ROW(kBadStatusLine, "The response does not start with an HTTP status line: \"{}\"."),
    ROW(kUnsupportedVersion, "The server answered with HTTP/{}.{}, which this program does not read."),
    ROW(kStatusLineTooLong, "The response's status line is too long."),
    ROW(kHeaderLineTooLong, "A header line of the response is too long."),
    ROW(kHeadTooLong, "The response head is too long."),
    ROW(kTooManyHeaders, "The response has too many header lines."),
    ROW(kHeadCut, "The connection closed before the end of the response head."),
    ROW(kStrayControl, "The response head contains a stray control character."),
    ROW(kFoldedFirstLine, "The response head starts with a folded line."),
    ROW(kHeaderWithoutColon, "The response has a header line without a colon: \"{}\"."),
    ROW(kBadHeaderName, "The response has a malformed header name: \"{}\"."),
    ROW(kTooManyInterim, "The server sent too many interim (1xx) responses."),
    ROW(kUnsupportedCoding, "The response uses the transfer coding \"{}\", which this program does not read."),
    ROW(kBadCodings, "The response's transfer codings are malformed."),
    ROW(kBadContentLength, "The response has an invalid Content-Length: \"{}\"."),
    ROW(kConflictingLength, "The response has conflicting Content-Length values."),
    ROW(kBodyCut, "The connection closed after {} of {} bytes of the response body."),
    ROW(kChunkedCut, "The connection closed inside the chunked response body."),
    ROW(kChunkLineTooLong, "A chunk size line of the response is too long."),
    ROW(kBadChunkSize, "The response has an invalid chunk size: \"{}\"."),
    ROW(kChunkTooLong, "The chunked response body is malformed: a chunk is longer than its size."),
    ROW(kTrailerLineTooLong, "A trailer line of the response is too long."),
    ROW(kTooManyTrailers, "The response has too many trailer lines."),
};
#undef ROW

// Checks that each row's kind equals its index and that the table ends at kTooManyTrailers, so no
// enumerator lacks a row. A kind added after kTooManyTrailers must replace it in the last check.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kTable.size(); ++i)
    if (static_cast<std::size_t>(kTable[i].kind) != i) return false;
  return static_cast<std::size_t>(Failure::kTooManyTrailers) + 1 == kTable.size();
}
static_assert(InOrder(), "one row per failure kind, in the order of the enum");

}  // namespace

// at() throws std::out_of_range for a value cast into Failure from outside the table instead of
// reading past it.
std::string_view FailureName(Failure kind) { return kTable.at(static_cast<std::size_t>(kind)).name; }
std::string_view FailurePattern(Failure kind) { return kTable.at(static_cast<std::size_t>(kind)).pattern; }

// Copies the pattern's text between holes and puts the next argument into each "{}". For example,
// kBodyCut with {"10", "20"} gives "The connection closed after 10 of 20 bytes of the response
// body."
std::string FailureMessage(Failure kind, std::initializer_list<std::string_view> args) {
  const std::string_view pattern = FailurePattern(kind);
  std::string out;
  out.reserve(pattern.size() + 64);
  auto arg = args.begin();
  for (std::size_t at = 0; at < pattern.size();) {
    // With no further hole, hole is npos, and substr clamps the length, so the pattern's tail is
    // still appended before the break.
    const std::size_t hole = pattern.find("{}", at);
    out.append(pattern.substr(at, hole - at));
    if (hole == std::string_view::npos) break;
    // Once the arguments run out, the remaining holes are dropped, while the text around them is
    // kept.
    if (arg != args.end()) out.append(*arg++);
    // Skip the two characters of the hole just filled.
    at = hole + 2;
  }
  return out;
}

}  // namespace kelvaro::net
