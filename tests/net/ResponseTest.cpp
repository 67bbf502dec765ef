// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The response reader fed from memory: every framing, split at every byte, and the exact
// failure for each kind of malformed response.
#include <gtest/gtest.h>

#include "net/HttpError.h"
#include "net/Limits.h"
#include "net/Response.h"
#include "tests/net/Outcome.h"

namespace kelvaro::net {
namespace {

// One response as the reader left it: the final head, the body it gave, and the plan's keep-alive
// verdict.
struct Read {
  ResponseHead head;
  std::string body;
  bool keep = false;
  bool drained = false;  // nothing of the stream left over
};

// The server's side, split as MemoryStream splits it. After the wire it closes the
// connection, or holds it open saying nothing: a read then would wait, and times out.
class Peer final : public Stream {
 public:
  // The MemoryStream gets the wire with first and piece unchanged. size_ keeps the wire's full
  // length, so read can tell when all of it has gone out.
  Peer(const std::string& wire, bool held, std::size_t first, std::size_t piece)
      : bytes_(wire, first, piece), size_(wire.size()), held_(held) {}
  std::size_t read(char* data, std::size_t size) override {
    // Only a held peer whose whole wire has gone out throws kReadTimeout, so any read past the
    // wire fails the case. An unheld peer leaves the end of the wire to MemoryStream.
    if (held_ && served_ == size_) throw HttpError(Failure::kReadTimeout);
    const std::size_t n = bytes_.read(data, size);
    // served_ counts what left the peer, not what the reader used; the reader's own buffer is
    // checked separately in ReadAll.
    served_ += n;
    return n;
  }
  void write(std::string_view) override {}
  bool allServed() const { return served_ == size_; }

 private:
  MemoryStream bytes_;
  std::size_t size_, served_ = 0;
  bool held_;
};

// Runs the three steps in their order: ReadFinalHead skips interim heads, PlanBody picks the
// framing from the head, and ReadBody follows that plan. drained is true only when the reader
// holds no unread bytes and the peer has served the whole wire. A reader that stops short of the
// wire's end, or keeps bytes past it, is therefore caught.
Read ReadAll(const std::string& bytes, std::size_t first = std::string::npos,
             std::size_t piece = std::string::npos, bool held = false) {
  Peer s(bytes, held, first, piece);
  Reader r(s);
  Read out;
  out.head = ReadFinalHead(r);
  const auto plan = PlanBody(out.head);
  ReadBody(r, plan, &out.body);
  out.keep = plan.keepAlive;
  out.drained = !r.hasBuffered() && s.allServed();
  return out;
}

// Empty for zero or negative times.
std::string Repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

struct Framing {
  const char* name;
  std::string wire;
  int status;
  std::string body;
  bool keep;
  bool held = false;  // the server holds the connection after the wire: no read may go past it
  friend void PrintTo(const Framing& f, std::ostream* os) { *os << f.name; }
};

const std::vector<Framing>& Framings() {
  // Built once and kept for the suite. The rows pin down framing choices: chunked as the last
  // coding wins over Content-Length and then keeps no connection. Chunked before another coding
  // leaves the raw chunks as the body, read to close. 204 ignores its Content-Length of 10, and
  // 101 ends at its head. Held rows prove the reader stops exactly at the end of the length or
  // head.
  static const std::vector<Framing> cases = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", true},
      {"length_bare_lf", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", 200, "abc", true},
      {"length_repeated_same", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nab", 200, "ab", true},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 200, "hello world", true},
      {"chunked_ext_trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;name=\"v;x\"\r\nabc\r\nA \r\n0123456789\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n",
       200, "abc0123456789", true},
      {"chunked_over_length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200, "ok", false},
      {"until_close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it\r\n", 200, "all of it\r\n", false},
      {"http10_close", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", 200, "x", false},
      {"http10_keep_alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx", 200, "x", true},
      {"connection_close", "HTTP/1.1 200 OK\r\nConnection: foo, close\r\nContent-Length: 1\r\n\r\nx", 200, "x", false},
      {"chunked_not_last_reads_to_close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, identity\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       200, "5\r\nhello\r\n0\r\n\r\n", false},
      {"chunked_last_after_identity", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200, "ok", true},
      {"identity_with_length", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", true, true},
      {"switching_protocols_ends_the_head", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n\r\n",
       101, "", false, true},
      {"leading_empty_lines", Repeated("\r\n\n", 10) + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok", true},
      {"interim_skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok", true},
      {"no_body_204", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", 204, "", true},
      {"no_body_304", "HTTP/1.1 304 Not Modified\r\n\r\n", 304, "", true},
      {"folded_header", "HTTP/1.1 200 OK\r\nX-A: one\r\n two\r\nContent-Length: 0\r\n\r\n", 200, "", true},
      {"no_reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 200, "", true},
      {"length_leading_zeros", "HTTP/1.1 200 OK\r\nContent-Length: 0000000000000000000000005\r\n\r\nhello", 200, "hello", true},
      {"chunked_leading_zeros",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000000005\r\nhello\r\n0000000000000000000\r\n\r\n",
       200, "hello", true},
  };
  return cases;
}

class FramingTest : public ::testing::TestWithParam<Framing> {};

// Each split position from 0 up to the wire's size, both ends included, must give the same head,
// body and keep-alive and consume the wire exactly. A read of one byte at a time then checks the
// body again.
TEST_P(FramingTest, ReadsWholeAndSplitAtEveryByte) {
  const auto& c = GetParam();
  for (std::size_t split = 0; split <= c.wire.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    const Read r = ReadAll(c.wire, split, std::string::npos, c.held);
    EXPECT_EQ(r.head.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.keep, c.keep);
    EXPECT_TRUE(r.drained);
  }
  const Read bytewise = ReadAll(c.wire, 1, 1, c.held);
  EXPECT_EQ(bytewise.body, c.body);
}

// RowName takes each row's name as the test name, so names must be unique and usable as gtest
// names.
INSTANTIATE_TEST_SUITE_P(Response, FramingTest, ::testing::ValuesIn(Framings()), RowName{});

// The status line keeps its doubled and trailing spaces. The space before the colon in "Set-Cookie
// :" is dropped, and lookup by the lowercase name finds it. The folded X-A continuation joins
// "one" and "two" with one space.
TEST(ResponseHeadTest, KeepsStatusLineAndHeadersAsReceived) {
  const Read r = ReadAll("HTTP/1.1 404  Not  Found \r\nSet-Cookie : a=1\r\nX-A: one\r\n two\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(r.head.statusLine, "HTTP/1.1 404  Not  Found ");
  ASSERT_NE(r.head.find("set-cookie"), nullptr);
  EXPECT_EQ(*r.head.find("set-cookie"), "a=1");
  EXPECT_EQ(*r.head.find("x-a"), "one two");
}

struct Broken {
  const char* name;
  std::string wire;
  Outcome want;
  friend void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }
};

// Gives the body as text, or the HttpError's kind and message, so a row's want compares whole.
Outcome ReadOutcome(const std::string& wire, std::size_t split = std::string::npos) {
  return OutcomeOf([&] { return ReadAll(wire, split).body; });
}

class BrokenTest : public ::testing::TestWithParam<Broken> {};

// Where the wire is split must change neither which failure comes out nor its message.
TEST_P(BrokenTest, FailsTheSameWayAtEverySplit) {
  const auto& c = GetParam();
  for (std::size_t split = 0; split <= c.wire.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    EXPECT_EQ(ReadOutcome(c.wire, split), c.want);
  }
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";

// A wire that ends before any full status line, even an empty one, is a graceful close.
// "Content-Length: 10" with 5 bytes given fails as kBodyCut with "5" and "10". Content-Length
// values that differ, in one header or across two, conflict, while equal values pass in the
// framings. A chunked body that stops inside a chunk, before the last chunk or inside its trailer
// is kChunkedCut.
INSTANTIATE_TEST_SUITE_P(
    Response, BrokenTest,
    ::testing::Values(
        Broken{"empty", "", Failed(Failure::kClosedGracefully)},
        Broken{"cut_status_line", "HTTP/1.1 20", Failed(Failure::kClosedGracefully)},
        Broken{"garbage", "<html>hello</html>\r\n\r\n", Failed(Failure::kBadStatusLine, {"<html>hello</html>"})},
        Broken{"bad_status_digits", "HTTP/1.1 2x0 OK\r\n\r\n", Failed(Failure::kBadStatusLine, {"HTTP/1.1 2x0 OK"})},
        Broken{"http2", "HTTP/2.0 200 OK\r\n\r\n", Failed(Failure::kUnsupportedVersion, {"2", "0"})},
        Broken{"cut_head", kOk + "Content-Length: 5\r\n", Failed(Failure::kHeadCut)},
        Broken{"no_colon", kOk + "Content-Length 5\r\n\r\n", Failed(Failure::kHeaderWithoutColon, {"Content-Length 5"})},
        Broken{"bad_name", kOk + "Bad Name: 1\r\n\r\n", Failed(Failure::kBadHeaderName, {"Bad Name: 1"})},
        Broken{"bare_cr", kOk + "X: a\rb\r\n\r\n", Failed(Failure::kStrayControl)},
        Broken{"nul", kOk + std::string("X: a\0b\r\n\r\n", 10), Failed(Failure::kStrayControl)},
        Broken{"fold_first", kOk + " folded\r\n\r\n", Failed(Failure::kFoldedFirstLine)},
        Broken{"length_conflict", kOk + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", Failed(Failure::kConflictingLength)},
        Broken{"length_list_conflict", kOk + "Content-Length: 5, 6\r\n\r\nhello!", Failed(Failure::kConflictingLength)},
        Broken{"length_negative", kOk + "Content-Length: -1\r\n\r\n", Failed(Failure::kBadContentLength, {"-1"})},
        Broken{"length_huge", kOk + "Content-Length: 99999999999999999999\r\n\r\n", Failed(Failure::kBadContentLength, {"99999999999999999999"})},
        Broken{"length_zeros_then_huge", kOk + "Content-Length: 000099999999999999999999\r\n\r\n",
               Failed(Failure::kBadContentLength, {"000099999999999999999999"})},
        Broken{"length_cut", kOk + "Content-Length: 10\r\n\r\nhello", Failed(Failure::kBodyCut, {"5", "10"})},
        Broken{"gzip", kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n", Failed(Failure::kUnsupportedCoding, {"gzip"})},
        Broken{"chunked_twice", kOk + "Transfer-Encoding: chunked, chunked\r\n\r\n", Failed(Failure::kBadCodings)},
        Broken{"chunk_size_bad", kOk + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Failed(Failure::kBadChunkSize, {"zz"})},
        Broken{"chunk_size_overflow", kOk + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFF\r\n", Failed(Failure::kBadChunkSize, {"FFFFFFFFFFFFFFFFF"})},
        Broken{"chunk_size_over_limit", kOk + "Transfer-Encoding: chunked\r\n\r\n0001000000000001\r\n",
               Failed(Failure::kBadChunkSize, {"0001000000000001"})},
        Broken{"chunk_size_empty", kOk + "Transfer-Encoding: chunked\r\n\r\n\r\n", Failed(Failure::kBadChunkSize, {""})},
        Broken{"chunk_too_long", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", Failed(Failure::kChunkTooLong)},
        Broken{"chunk_cut", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", Failed(Failure::kChunkedCut)},
        Broken{"chunk_no_last", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", Failed(Failure::kChunkedCut)},
        Broken{"trailer_cut", kOk + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: 1\r\n", Failed(Failure::kChunkedCut)}),
    RowName{});

// A chunked head with nothing after it, for the chunk and trailer rows below.
const std::string kChunkedHead = kOk + "Transfer-Encoding: chunked\r\n\r\n";

// Heads and trailers past the bounds fail instead of growing, read whole or in small pieces.
class LimitTest : public ::testing::TestWithParam<Broken> {};

// Each limit row must fail the same way read whole and read as a first piece of 7 bytes followed
// by 1000-byte pieces. The failure thus does not depend on a whole line arriving in one read.
TEST_P(LimitTest, FailsInsteadOfGrowing) {
  const auto& c = GetParam();
  EXPECT_EQ(ReadOutcome(c.wire), c.want);
  EXPECT_EQ(OutcomeOf([&] { return ReadAll(c.wire, 7, 1000).body; }), c.want);
}

// Empty lines before the status line count toward kMaxHeadBytes: one more newline than that bound
// fails as kHeadTooLong, while ten "\r\n\n" pairs are skipped in the framings. Forty 100 Continue
// heads before the final one are too many interim heads.
INSTANTIATE_TEST_SUITE_P(
    Response, LimitTest,
    ::testing::Values(
        Broken{"status_line", "HTTP/1.1 200 " + std::string(40000, 'a') + "\r\n\r\n", Failed(Failure::kStatusLineTooLong)},
        Broken{"header_line", kOk + "X: " + std::string(40000, 'a') + "\r\n\r\n", Failed(Failure::kHeaderLineTooLong)},
        Broken{"header_count", kOk + Repeated("X: 1\r\n", 300) + "\r\n", Failed(Failure::kTooManyHeaders)},
        Broken{"head_bytes", kOk + Repeated("X: " + std::string(30000, 'a') + "\r\n", 10) + "\r\n", Failed(Failure::kHeadTooLong)},
        Broken{"interim_count", Repeated("HTTP/1.1 100 Continue\r\n\r\n", 40) + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
               Failed(Failure::kTooManyInterim)},
        Broken{"leading_empty_lines", std::string(limits::kMaxHeadBytes + 1, '\n') + "HTTP/1.1 200 OK\r\n\r\n",
               Failed(Failure::kHeadTooLong)},
        Broken{"chunk_line", kChunkedHead + "1;" + std::string(8000, 'e') + "\r\n", Failed(Failure::kChunkLineTooLong)},
        Broken{"trailer_line", kChunkedHead + "0\r\nX: " + std::string(40000, 'a') + "\r\n\r\n", Failed(Failure::kTrailerLineTooLong)},
        Broken{"trailer_count", kChunkedHead + "0\r\n" + Repeated("X: 1\r\n", 70) + "\r\n", Failed(Failure::kTooManyTrailers)}),
    RowName{});

// A null BodySink drops the body. With 50 as the last argument and 100 bytes announced, ReadBody
// returns false rather than dropping all of them.
TEST(ResponseBodyTest, DroppingStopsAtTheLimit) {
  MemoryStream s(kOk + "Content-Length: 100\r\n\r\n" + std::string(100, 'x'));
  Reader r(s);
  const auto head = ReadFinalHead(r);
  EXPECT_FALSE(ReadBody(r, PlanBody(head), static_cast<BodySink*>(nullptr), 50));
}

// Valid UTF-8 passes unchanged, as the first check's three-byte sequence shows. Bytes that are not
// UTF-8 become the character of the same value, so 0xFC turns into C3 BC and 0xDF into C3 9F.
TEST(ResponseBodyTest, HeaderBytesBecomeUtf8) {
  EXPECT_EQ(HeaderBytesAsUtf8("HTTP/1.1 404 \xE6\x89\xBE"), "HTTP/1.1 404 \xE6\x89\xBE");
  EXPECT_EQ(HeaderBytesAsUtf8("HTTP/1.1 404 Gr\xFC\xDF"), "HTTP/1.1 404 Gr\xC3\xBC\xC3\x9F");
}

}  // namespace
}  // namespace kelvaro::net
