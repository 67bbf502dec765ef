// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The loopback server itself: what the other tests rely on.
#include <gtest/gtest.h>

#include "net/HttpClient.h"
#include "tools/httpd/Server.h"

namespace kelvaro::httpd {
namespace {

// The handler echoes the method, the target and the accept-encoding header, so the expected text
// shows the client sent GET, the target with its query, and "identity". The log then holds one
// request, on connection 1, over HTTP/1.1.
TEST(HttpdTest, ListensOnLoopbackAndLogsRequests) {
  Server server([](const Request& r) { return Ok(r.method + " " + r.target + " " + r.header("accept-encoding")); });
  EXPECT_NE(server.port(), 0);
  EXPECT_EQ(server.base(), "http://127.0.0.1:" + std::to_string(server.port()));
  net::HttpClient client;
  EXPECT_EQ(ToUtf8(client.Get(FromUtf8(server.base() + "/x?y"))), "GET /x?y identity");
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].connection, 1);
  EXPECT_EQ(log[0].version, "HTTP/1.1");
}

// Replies are served in order: first the one given at construction, then the pushed one. The third
// request finds none left, and the client throws HttpError.
TEST(HttpdTest, ScriptRunsOutWithAServerError) {
  Server server(std::vector<Reply>{Ok("a")});
  server.push(Ok("b"));
  net::HttpClient client;
  EXPECT_EQ(ToUtf8(client.Get(FromUtf8(server.base()))), "a");
  EXPECT_EQ(ToUtf8(client.Get(FromUtf8(server.base()))), "b");
  EXPECT_THROW(client.Get(FromUtf8(server.base())), net::HttpError);
}

// Pieces of 2 cut "abcde" into chunks of 2, 2 and 1, each after its hex size line, followed by the
// zero chunk and an empty trailer.
TEST(HttpdTest, ChunkedHelperFramesTheBody) {
  EXPECT_EQ(Chunked("abcde", 2, "").bytes,
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n2\r\ncd\r\n1\r\ne\r\n0\r\n\r\n");
}

// The prefix up to holdAfter is exactly the head, with Content-Length 4 for "body".
TEST(HttpdTest, HeldReplyStopsAfterItsHead) {
  const Reply held = HeadThenHold(Ok("body", ""));
  EXPECT_EQ(held.bytes.substr(0, held.holdAfter), "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
}

}  // namespace
}  // namespace kelvaro::httpd
