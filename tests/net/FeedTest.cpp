// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fetch shows its page's text on a feed while the body arrives: what another thread reads
// there is always a beginning of the page, the feed is handed over when Get returns, and a
// fetch that fails (or decodes nothing) hands it over too.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "net/HttpClient.h"
#include "text/TextFeed.h"
#include "tools/httpd/Server.h"

namespace kelvaro::net {
namespace {

using namespace std::chrono_literals;
using httpd::Reply;
using httpd::Server;

struct Seen {
  std::vector<std::size_t> growing;  // the sizes read while the body arrived
  bool prefixes = true;              // each was a beginning of the page
  TextFeed::State end = TextFeed::State::kGrowing;
  Text whole;
};

// Reads the feed on a thread of its own until it ends, checking each read against the page.
Seen Watch(TextFeed& feed, const Text& page) {
  Seen seen;
  for (std::size_t want = 1;;) {
    const bool more = feed.Read(want, [&](TextView text, TextFeed::State state) {
      if (state != TextFeed::State::kGrowing) {
        seen.end = state;
        seen.whole = Text(text);
        return false;
      }
      seen.growing.push_back(text.size());
      seen.prefixes = seen.prefixes && page.compare(0, text.size(), text) == 0;
      want = text.size() + 1;
      return true;
    });
    if (!more) return seen;
  }
}

enum class Framing { kLength, kChunked, kUntilClose };

struct Row {
  const char* name;
  Framing framing;
};

Reply Framed(Framing framing, const std::string& body) {
  switch (framing) {
    case Framing::kLength:
      return httpd::Ok(body);
    case Framing::kChunked:
      return httpd::Chunked(body, 7000);
    case Framing::kUntilClose:
      break;
  }
  return httpd::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n" + body,
                    true);
}

class FeedWhileArriving : public ::testing::TestWithParam<Row> {};

TEST_P(FeedWhileArriving, ShowsBeginningsOfThePageThenTheWhole) {
  Text page;
  for (int i = 0; i < 3000; ++i) page += u"<p>第" + NumberText(i) + u"行 é</p>\n";
  const std::string body = ToUtf8(page);
  Server server(std::vector<Reply>{httpd::Trickle(Framed(GetParam().framing, body), 9001, 5ms)});
  HttpClient client;
  TextFeed feed;
  Seen seen;
  std::thread watcher([&] { seen = Watch(feed, page); });
  Text got;
  try {
    got = client.Get(FromUtf8(server.base() + "/p"), feed);
    feed.Finish(got);
  } catch (...) {
    feed.Fail();
    watcher.join();
    throw;
  }
  watcher.join();
  EXPECT_EQ(got, page);
  EXPECT_EQ(seen.end, TextFeed::State::kFinished);
  EXPECT_EQ(seen.whole, page);
  EXPECT_TRUE(seen.prefixes);
  ASSERT_FALSE(seen.growing.empty());
  EXPECT_LT(seen.growing.front(), page.size());  // some was read before the last byte came
}

INSTANTIATE_TEST_SUITE_P(
    Client, FeedWhileArriving,
    ::testing::Values(Row{"content_length", Framing::kLength}, Row{"chunked", Framing::kChunked},
                      Row{"until_close", Framing::kUntilClose}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(FeedOfAFailedFetch, IsHandedOverSoItsOwnerCanFailIt) {
  const std::string body(200000, 'x');
  Reply cut = httpd::Trickle(httpd::Ok(body), 50000, 5ms);
  cut.cutAfter = 120000;
  struct Case {
    const char* name;
    std::vector<Reply> script;
  };
  const Case cases[] = {
      {"cut_midway", {cut}},
      {"not_found", {httpd::Status("HTTP/1.1 404 Not Found", body)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server server(c.script);
    HttpClient client;
    TextFeed feed;
    Seen seen;
    std::thread watcher([&] { seen = Watch(feed, Text(body.begin(), body.end())); });
    EXPECT_THROW(client.Get(FromUtf8(server.base() + "/p"), feed), HttpError);
    feed.Fail();
    watcher.join();
    EXPECT_EQ(seen.end, TextFeed::State::kFailed);
    EXPECT_TRUE(seen.whole.empty());
    EXPECT_TRUE(seen.prefixes);
  }
}

}  // namespace
}  // namespace kelvaro::net
