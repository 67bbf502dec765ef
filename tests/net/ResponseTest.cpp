// The response reader fed from memory: every framing, split at every byte, and the exact
// failure for each kind of malformed response.
#include <gtest/gtest.h>

#include "net/HttpError.h"
#include "net/Response.h"

namespace kelvaro::net {
namespace {

struct Read {
  ResponseHead head;
  std::string body;
  bool keep = false;
  bool drained = false;  // nothing of the stream left over
};

Read ReadAll(const std::string& bytes, std::size_t first = std::string::npos, std::size_t piece = std::string::npos) {
  MemoryStream s(bytes, first, piece);
  Reader r(s);
  Read out;
  out.head = ReadFinalHead(r);
  const auto plan = PlanBody(out.head);
  ReadBody(r, plan, &out.body);
  out.keep = plan.keepAlive;
  out.drained = !r.hasBuffered() && r.take(1).empty();
  return out;
}

struct Framing {
  const char* name;
  std::string wire;
  int status;
  std::string body;
  bool keep;
};

const std::vector<Framing>& Framings() {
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
      {"interim_skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok", true},
      {"no_body_204", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", 204, "", true},
      {"no_body_304", "HTTP/1.1 304 Not Modified\r\n\r\n", 304, "", true},
      {"folded_header", "HTTP/1.1 200 OK\r\nX-A: one\r\n two\r\nContent-Length: 0\r\n\r\n", 200, "", true},
      {"no_reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 200, "", true},
  };
  return cases;
}

class FramingTest : public ::testing::TestWithParam<Framing> {};

TEST_P(FramingTest, ReadsWholeAndSplitAtEveryByte) {
  const auto& c = GetParam();
  for (std::size_t split = 0; split <= c.wire.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    const Read r = ReadAll(c.wire, split);
    EXPECT_EQ(r.head.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.keep, c.keep);
    EXPECT_TRUE(r.drained);
  }
  const Read bytewise = ReadAll(c.wire, 1, 1);
  EXPECT_EQ(bytewise.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(Response, FramingTest, ::testing::ValuesIn(Framings()),
                         [](const auto& info) { return std::string(info.param.name); });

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
  std::string message;
};

class BrokenTest : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenTest, FailsWithClearMessageAtEverySplit) {
  const auto& c = GetParam();
  for (std::size_t split = 0; split <= c.wire.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    try {
      ReadAll(c.wire, split);
      ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";

INSTANTIATE_TEST_SUITE_P(
    Response, BrokenTest,
    ::testing::Values(
        Broken{"empty", "", "Connection Closed Gracefully."},
        Broken{"cut_status_line", "HTTP/1.1 20", "Connection Closed Gracefully."},
        Broken{"garbage", "<html>hello</html>\r\n\r\n", "The response does not start with an HTTP status line: \"<html>hello</html>\"."},
        Broken{"bad_status_digits", "HTTP/1.1 2x0 OK\r\n\r\n", "The response does not start with an HTTP status line: \"HTTP/1.1 2x0 OK\"."},
        Broken{"http2", "HTTP/2.0 200 OK\r\n\r\n", "The server answered with HTTP/2.0, which this program does not read."},
        Broken{"cut_head", kOk + "Content-Length: 5\r\n", "The connection closed before the end of the response head."},
        Broken{"no_colon", kOk + "Content-Length 5\r\n\r\n", "The response has a header line without a colon: \"Content-Length 5\"."},
        Broken{"bad_name", kOk + "Bad Name: 1\r\n\r\n", "The response has a malformed header name: \"Bad Name: 1\"."},
        Broken{"bare_cr", kOk + "X: a\rb\r\n\r\n", "The response head contains a stray control character."},
        Broken{"nul", kOk + std::string("X: a\0b\r\n\r\n", 10), "The response head contains a stray control character."},
        Broken{"fold_first", kOk + " folded\r\n\r\n", "The response head starts with a folded line."},
        Broken{"length_conflict", kOk + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", "The response has conflicting Content-Length values."},
        Broken{"length_list_conflict", kOk + "Content-Length: 5, 6\r\n\r\nhello!", "The response has conflicting Content-Length values."},
        Broken{"length_negative", kOk + "Content-Length: -1\r\n\r\n", "The response has an invalid Content-Length: \"-1\"."},
        Broken{"length_huge", kOk + "Content-Length: 99999999999999999999\r\n\r\n", "The response has an invalid Content-Length: \"99999999999999999999\"."},
        Broken{"length_cut", kOk + "Content-Length: 10\r\n\r\nhello", "The connection closed after 5 of 10 bytes of the response body."},
        Broken{"gzip", kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n", "The response uses the transfer coding \"gzip\", which this program does not read."},
        Broken{"chunked_twice", kOk + "Transfer-Encoding: chunked, chunked\r\n\r\n", "The response's transfer codings are malformed."},
        Broken{"chunk_size_bad", kOk + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "The response has an invalid chunk size: \"zz\"."},
        Broken{"chunk_size_overflow", kOk + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFF\r\n", "The response has an invalid chunk size: \"FFFFFFFFFFFFFFFFF\"."},
        Broken{"chunk_size_empty", kOk + "Transfer-Encoding: chunked\r\n\r\n\r\n", "The response has an invalid chunk size: \"\"."},
        Broken{"chunk_too_long", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", "The chunked response body is malformed: a chunk is longer than its size."},
        Broken{"chunk_cut", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", "The connection closed inside the chunked response body."},
        Broken{"chunk_no_last", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", "The connection closed inside the chunked response body."},
        Broken{"trailer_cut", kOk + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: 1\r\n", "The connection closed inside the chunked response body."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseLimitsTest, HostileHeadsFailInsteadOfGrowing) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("HTTP/1.1 200 ") + std::string(40000, 'a') + "\r\n\r\n", "The response's status line is too long."},
      {kOk + "X: " + std::string(40000, 'a') + "\r\n\r\n", "A header line of the response is too long."},
      {[] {
         std::string s = kOk;
         for (int i = 0; i < 300; ++i) s += "X: 1\r\n";
         return s + "\r\n";
       }(),
       "The response has too many header lines."},
      {[] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "HTTP/1.1 100 Continue\r\n\r\n";
         return s + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
       }(),
       "The server sent too many interim (1xx) responses."},
      {kOk + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(8000, 'e') + "\r\n", "A chunk size line of the response is too long."},
      {std::string(100, '\n') + "HTTP/1.1 200 OK\r\n\r\n", "The response does not start with an HTTP status line."},
  };
  for (const auto& [wire, message] : cases) {
    try {
      ReadAll(wire);
      ADD_FAILURE() << message;
    } catch (const HttpError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(ResponseBodyTest, DroppingStopsAtTheLimit) {
  MemoryStream s(kOk + "Content-Length: 100\r\n\r\n" + std::string(100, 'x'));
  Reader r(s);
  const auto head = ReadFinalHead(r);
  EXPECT_FALSE(ReadBody(r, PlanBody(head), static_cast<BodySink*>(nullptr), 50));
}

TEST(ResponseBodyTest, HeaderBytesBecomeUtf8) {
  EXPECT_EQ(HeaderBytesAsUtf8("HTTP/1.1 404 \xE6\x89\xBE"), "HTTP/1.1 404 \xE6\x89\xBE");
  EXPECT_EQ(HeaderBytesAsUtf8("HTTP/1.1 404 Gr\xFC\xDF"), "HTTP/1.1 404 Gr\xC3\xBC\xC3\x9F");
}

}  // namespace
}  // namespace kelvaro::net
