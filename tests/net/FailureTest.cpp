// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of failure messages: every kind's exact text, parameters filled in. Other
// tests compare kinds, and messages only as this table builds them.
#include <gtest/gtest.h>

#include <set>

#include "net/HttpError.h"
#include "tests/net/Outcome.h"

namespace kelvaro::net {
namespace {

// One row of the message table: a kind, the parameters handed to Failed in order, and the exact
// text expected. PrintTo prints only the kind's name, so gtest names a failing row by its kind
// instead of dumping the whole struct.
struct Message {
  Failure kind;
  // Order matters and counts differ by kind: kBodyCut takes {"5", "10"} for "after 5 of 10 bytes",
  // kControlCharacter takes the subject, the code point and the position, and a kind without
  // parameters takes none.
  std::vector<std::string> args;
  std::string text;
  friend void PrintTo(const Message& m, std::ostream* os) { *os << FailureName(m.kind); }
};

// A function-local static, built on the first call and returned by reference, so the parameterized
// suite and the coverage test read the same rows.
const std::vector<Message>& Messages() {
  static const std::vector<Message> rows = {
      {Failure::kStatus, {"HTTP/1.1 404 Not Found"}, "HTTP/1.1 404 Not Found"},
      {Failure::kHttpsNotSupported, {}, "IOHandler value is not valid"},
      {Failure::kUnknownProtocol, {}, "Unknown Protocol"},
      {Failure::kAbandoned, {}, "The fetch was abandoned."},
      {Failure::kBodyTooLarge, {"256 MiB"}, "The response body is larger than 256 MiB."},
      {Failure::kNoHost, {}, "The address has no host name."},
      {Failure::kMalformedHost, {}, "The address has a malformed host name."},
      {Failure::kInvalidPort, {"8x"}, "The address has an invalid port: \"8x\"."},
      {Failure::kControlCharacter, {"The redirect address", "U+0009", "3"},
       "The redirect address contains a control character (U+0009) at position 3 and was not requested."},
      {Failure::kSocket, {"10061", "Connection refused."}, "Socket Error # 10061\r\nConnection refused."},
      {Failure::kClosedGracefully, {}, "Connection Closed Gracefully."},
      {Failure::kReadTimeout, {}, "Read timed out."},
      {Failure::kNoStatusLine, {}, "The response does not start with an HTTP status line."},
      {Failure::kBadStatusLine, {"<html>"}, "The response does not start with an HTTP status line: \"<html>\"."},
      {Failure::kUnsupportedVersion, {"2", "0"}, "The server answered with HTTP/2.0, which this program does not read."},
      {Failure::kStatusLineTooLong, {}, "The response's status line is too long."},
      {Failure::kHeaderLineTooLong, {}, "A header line of the response is too long."},
      {Failure::kHeadTooLong, {}, "The response head is too long."},
      {Failure::kTooManyHeaders, {}, "The response has too many header lines."},
      {Failure::kHeadCut, {}, "The connection closed before the end of the response head."},
      {Failure::kStrayControl, {}, "The response head contains a stray control character."},
      {Failure::kFoldedFirstLine, {}, "The response head starts with a folded line."},
      {Failure::kHeaderWithoutColon, {"X"}, "The response has a header line without a colon: \"X\"."},
      {Failure::kBadHeaderName, {"Bad Name: 1"}, "The response has a malformed header name: \"Bad Name: 1\"."},
      {Failure::kTooManyInterim, {}, "The server sent too many interim (1xx) responses."},
      {Failure::kUnsupportedCoding, {"gzip"}, "The response uses the transfer coding \"gzip\", which this program does not read."},
      {Failure::kBadCodings, {}, "The response's transfer codings are malformed."},
      {Failure::kBadContentLength, {"-1"}, "The response has an invalid Content-Length: \"-1\"."},
      {Failure::kConflictingLength, {}, "The response has conflicting Content-Length values."},
      {Failure::kBodyCut, {"5", "10"}, "The connection closed after 5 of 10 bytes of the response body."},
      {Failure::kChunkedCut, {}, "The connection closed inside the chunked response body."},
      {Failure::kChunkLineTooLong, {}, "A chunk size line of the response is too long."},
      {Failure::kBadChunkSize, {"zz"}, "The response has an invalid chunk size: \"zz\"."},
      {Failure::kChunkTooLong, {}, "The chunked response body is malformed: a chunk is longer than its size."},
      {Failure::kTrailerLineTooLong, {}, "A trailer line of the response is too long."},
      {Failure::kTooManyTrailers, {}, "The response has too many trailer lines."},
  };
  return rows;
}

// Holds no state of its own; it exists only to carry a Message as the test parameter.
class FailureMessageTest : public ::testing::TestWithParam<Message> {};

TEST_P(FailureMessageTest, IsExact) {
  const Message& m = GetParam();
  // Compares the full text byte for byte, so spacing, quotes, the closing period and the "\r\n" in
  // the socket message all count.
  EXPECT_EQ(Failed(m.kind, m.args).text, m.text);
}

// Each test is named after FailureName with its first character dropped. gtest requires these
// names to be unique and made only of letters, digits and underscores, so two kinds whose names
// differ only in that first character would clash.
INSTANTIATE_TEST_SUITE_P(Failures, FailureMessageTest, ::testing::ValuesIn(Messages()),
                         [](const auto& info) { return std::string(FailureName(info.param.kind)).substr(1); });

// The loop covers every integer from 0 through kTooManyTrailers. It therefore checks every kind
// only while the kinds are numbered from 0 without gaps and kTooManyTrailers stays the last one.
TEST(FailureTableTest, EveryKindHasItsRowAbove) {
  // A std::set counts a kind once, so a kind listed twice still needs every other kind to have a
  // row of its own.
  std::set<Failure> covered;
  for (const auto& m : Messages()) covered.insert(m.kind);
  for (int k = 0; k <= static_cast<int>(Failure::kTooManyTrailers); ++k)
    EXPECT_TRUE(covered.count(static_cast<Failure>(k))) << FailureName(static_cast<Failure>(k));
}

// An error thrown by the client must report both its kind and, through what(), the same text
// Failed builds from the same parameters.
TEST(FailureTableTest, ErrorsCarryKindAndMessage) {
  const HttpError cut(Failure::kBodyCut, {"5", "10"});
  EXPECT_EQ(cut.kind(), Failure::kBodyCut);
  EXPECT_EQ(std::string(cut.what()), Failed(Failure::kBodyCut, {"5", "10"}).text);
  // The number goes in as an int and comes back unchanged through number(). Its decimal form,
  // 10061, is the first parameter of the kSocket message.
  const SocketError refused(10061, "Connection refused.");
  EXPECT_EQ(refused.kind(), Failure::kSocket);
  EXPECT_EQ(refused.number(), 10061);
  EXPECT_EQ(std::string(refused.what()), Failed(Failure::kSocket, {"10061", "Connection refused."}).text);
}

// Calls FailureMessage itself, checking the text directly rather than through an Outcome.
TEST(FailureTableTest, ParametersAreTakenVerbatim) {
  // A status line may itself hold "{}": it is not read as a place for a parameter.
  EXPECT_EQ(FailureMessage(Failure::kStatus, {"HTTP/1.1 500 {}"}), "HTTP/1.1 500 {}");
}

}  // namespace
}  // namespace kelvaro::net
