// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every fetch ends: the body bound, the low-speed bound, the head within the read time-out,
// the look-up inside the connect time-out (and at most one left running per client), a stop
// at every wait (the client fetching afresh after it), and the runner that does the waiting
// elsewhere. Against a real server on 127.0.0.1; slow look-ups through a
// resolver of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

#include "net/HttpClient.h"
#include "net/Socket.h"
#include "tests/net/Outcome.h"
#include "tests/net/SilentHost.h"
#include "tools/httpd/Server.h"

namespace kelvaro::net {
namespace {

using namespace std::chrono_literals;
using httpd::Reply;
using httpd::Server;

Outcome Fetch(HttpClient& client, const std::string& address, std::stop_token stop = {}) {
  return OutcomeOf([&] { return ToUtf8(client.Get(FromUtf8(address), stop)); });
}

Outcome StatusFailure(const std::string& statusLine) { return Failed(Failure::kStatus, {statusLine}); }

// Waits, within a bound that only a broken build reaches, until done() holds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

void OnAnotherThread(const std::function<void()>& work) {
  std::thread worker(work);
  worker.join();
}

struct BodyRow {
  const char* name;
  std::uint64_t limit;
  Reply reply;
  Outcome want;
  friend void PrintTo(const BodyRow& r, std::ostream* os) { *os << r.name; }
};

class ClientBodyBoundTest : public ::testing::TestWithParam<BodyRow> {};

TEST_P(ClientBodyBoundTest, PassesAtTheBoundAndFailsPastIt) {
  Server server(std::vector<Reply>{GetParam().reply});
  HttpClient client;
  client.MaxBodyBytes = GetParam().limit;
  client.ReadTimeout = 10s;  // a client that read a body it should have refused waits on the held reply
  EXPECT_EQ(Fetch(client, server.base() + "/"), GetParam().want);
}

const std::string kKiB(1024, 'x');
const std::string kOver = kKiB + "x";

INSTANTIATE_TEST_SUITE_P(
    Client, ClientBodyBoundTest,
    ::testing::Values(
        BodyRow{"length_at_bound", 1024, httpd::Ok(kKiB), Gave(kKiB)},
        BodyRow{"length_past_bound_fails_before_the_body", 1024, httpd::HeadThenHold(httpd::Ok(kOver)),
                Failed(Failure::kBodyTooLarge, {"1 KiB"})},
        BodyRow{"chunked_at_bound", 1024, httpd::Chunked(kKiB, 100), Gave(kKiB)},
        BodyRow{"chunked_one_byte_past", 1024, httpd::Chunked(kOver, 100), Failed(Failure::kBodyTooLarge, {"1 KiB"})},
        BodyRow{"until_close_one_byte_past", 1024, httpd::Raw("HTTP/1.1 200 OK\r\n\r\n" + kOver, true),
                Failed(Failure::kBodyTooLarge, {"1 KiB"})},
        BodyRow{"bound_in_bytes", 1000, httpd::Chunked(std::string(1001, 'x'), 100),
                Failed(Failure::kBodyTooLarge, {"1000 bytes"})},
        BodyRow{"default_bound", limits::kMaxBodyBytes,
                httpd::HeadThenHold(httpd::Raw("HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n")),
                Failed(Failure::kBodyTooLarge, {"256 MiB"})},
        BodyRow{"dropped_body_of_a_failure", 1024, httpd::Status("HTTP/1.1 404 Not Found", kOver + kOver),
                StatusFailure("HTTP/1.1 404 Not Found")}),
    RowName{});

TEST(ClientRefusedBodyTest, TakesItsConnectionAlong) {
  Server server(std::vector<Reply>{httpd::Chunked(kOver, 100), httpd::Ok("next")});
  HttpClient client;
  client.MaxBodyBytes = 1024;
  EXPECT_EQ(Fetch(client, server.base() + "/"), Failed(Failure::kBodyTooLarge, {"1 KiB"}));
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("next"));
  EXPECT_EQ(server.requests().at(1).connection, 2);
}

TEST(ClientLowSpeedTest, TricklingReplyFailsAsTimedOut) {
  // 20 bytes every 50 ms: each read comes well inside the read time-out, but no half second
  // brings a kilobyte.
  Server server(std::vector<Reply>{httpd::Trickle(httpd::Ok(std::string(4000, 'x')), 20, 50ms)});
  HttpClient client;
  client.LowSpeedBytes = 1024;
  client.LowSpeedWindow = 500ms;
  EXPECT_EQ(Fetch(client, server.base() + "/"), Failed(Failure::kReadTimeout));
}

TEST(ClientLowSpeedTest, SlowReplyThatKeepsUpPasses) {
  const std::string body(20000, 'x');
  Server server(std::vector<Reply>{httpd::Trickle(httpd::Ok(body), 2000, 20ms)});
  HttpClient client;
  client.LowSpeedBytes = 1024;
  client.LowSpeedWindow = 2s;
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave(body));
}

struct HeadRow {
  const char* name;
  Reply reply;
  Outcome want;
  friend void PrintTo(const HeadRow& r, std::ostream* os) { *os << r.name; }
};

class ClientHeadTimeTest : public ::testing::TestWithParam<HeadRow> {};

TEST_P(ClientHeadTimeTest, WholeHeadWithinTheReadTimeOut) {
  Server server(std::vector<Reply>{GetParam().reply});
  HttpClient client;
  client.ReadTimeout = 600ms;  // each piece comes well inside it, and inside the low-speed bound
  EXPECT_EQ(Fetch(client, server.base() + "/"), GetParam().want);
}

// The head in one piece, then the body a piece of the same size every 100 ms.
Reply QuickHeadSlowBody(const std::string& body) {
  const Reply reply = httpd::Ok(body, "");
  return httpd::Trickle(reply, reply.bytes.find("\r\n\r\n") + 4, 100ms);
}

std::string Repeated(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

const std::string kSlowBody(400, 'x');

INSTANTIATE_TEST_SUITE_P(
    Client, ClientHeadTimeTest,
    ::testing::Values(
        HeadRow{"head_at_25_bytes_a_second", httpd::Trickle(httpd::Ok("page"), 1, 40ms), Failed(Failure::kReadTimeout)},
        // 25 bytes each, one every 100 ms: each interim head comes whole.
        HeadRow{"interim_heads_one_by_one",
                httpd::Trickle(httpd::Raw(Repeated("HTTP/1.1 100 Continue\r\n\r\n", 15) +
                                          "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\npage"),
                               25, 100ms),
                Failed(Failure::kReadTimeout)},
        HeadRow{"slow_body_after_a_quick_head", QuickHeadSlowBody(kSlowBody), Gave(kSlowBody)}),
    RowName{});

// A look-up that takes as long as the test says: it waits at a gate the test opens.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, open = false;
  int inside = 0, most = 0;  // look-ups waiting at the gate now, and the most at once
  void enter() {
    std::unique_lock lock(mutex);
    entered = true;
    most = std::max(most, ++inside);
    changed.notify_all();
    changed.wait_for(lock, 30s, [this] { return open; });
    --inside;
  }
  bool wasEntered() {
    std::lock_guard lock(mutex);
    return entered;
  }
  std::pair<int, int> insideAndMost() {
    std::lock_guard lock(mutex);
    return {inside, most};
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// "http://slow.test:<port>" is looked up by the gate's resolver, which answers 127.0.0.1.
struct GatedClient {
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  HttpClient client;
  explicit GatedClient(Resolver resolve = {}) {
    if (!resolve) {
      resolve = [gate = gate](const std::string&, std::uint16_t port) {
        gate->enter();
        return SystemResolve("127.0.0.1", port);
      };
    }
    client.SetConnector([resolve](const std::string& host, std::uint16_t port, const ConnectOptions& options) {
      ConnectOptions gated = options;
      gated.resolve = resolve;
      return ConnectTcp(host, port, gated);
    });
  }
  ~GatedClient() { gate->release(); }  // the look-up's thread ends, whoever waits for it
};

TEST(ClientLookUpTest, NameIsLookedUpAsideAndConnected) {
  Server server(std::vector<Reply>{httpd::Ok("page")});
  GatedClient c;
  c.gate->release();
  EXPECT_EQ(Fetch(c.client, "http://slow.test:" + std::to_string(server.port()) + "/"), Gave("page"));
  EXPECT_EQ(server.requests().at(0).header("Host"), "slow.test:" + std::to_string(server.port()));
}

TEST(ClientLookUpTest, SlowLookUpCountsInsideTheConnectTimeOut) {
  Server server(std::vector<Reply>{httpd::Ok("never")});
  GatedClient c;
  c.client.ConnectTimeout = 200ms;
  EXPECT_EQ(Fetch(c.client, "http://slow.test:" + std::to_string(server.port()) + "/"),
            Failed(Failure::kSocket, {"10060", "Connection timed out."}));
  EXPECT_EQ(server.connections(), 0);
}

TEST(ClientLookUpTest, FailedLookUpReachesTheCaller) {
  GatedClient c([](const std::string&, std::uint16_t) -> std::vector<Endpoint> {
    throw SocketError(11001, SocketErrorText(11001));
  });
  EXPECT_EQ(Fetch(c.client, "http://nowhere.test/"), Failed(Failure::kSocket, {"11001", "Host not found."}));
}

// What one address of a host does with a connect.
enum class Answers { kNever, kAccepting, kRefusing };

struct AddressesRow {
  const char* name;
  std::vector<Answers> addresses;  // in the order the look-up gives them
  Outcome want;
  bool withinHalf;  // ends within about half the connect time-out
  friend void PrintTo(const AddressesRow& r, std::ostream* os) { *os << r.name; }
};

class ClientAddressesTest : public ::testing::TestWithParam<AddressesRow> {};

// An address that never answers keeps only its share of the time; the next one starts
// meanwhile.
TEST_P(ClientAddressesTest, ShareTheConnectTimeOut) {
  const AddressesRow& row = GetParam();
  SilentHost silent;
  Server server(std::vector<Reply>{httpd::Ok("page")});
  std::uint16_t gone = 0;
  {
    Server refusing(std::vector<Reply>{});
    gone = refusing.port();
  }
  std::vector<Endpoint> endpoints;
  for (const Answers a : row.addresses) {
    const std::uint16_t port = a == Answers::kNever       ? silent.port()
                               : a == Answers::kAccepting ? server.port()
                                                          : gone;
    for (Endpoint& e : SystemResolve("127.0.0.1", port)) endpoints.push_back(std::move(e));
  }
  GatedClient c([endpoints](const std::string&, std::uint16_t) { return endpoints; });
  const std::chrono::milliseconds timeout = 2s;
  c.client.ConnectTimeout = timeout;
  c.client.ReadTimeout = 10s;  // bounds the test should a silent host's handshake get through
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Fetch(c.client, "http://several.test/"), row.want);
  if (row.withinHalf) {
    EXPECT_LT(std::chrono::steady_clock::now() - start, timeout * 3 / 4);
  }
  EXPECT_EQ(server.connections(), row.want.failure ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Client, ClientAddressesTest,
    ::testing::Values(
        AddressesRow{"never_then_accepting", {Answers::kNever, Answers::kAccepting}, Gave("page"), true},
        AddressesRow{"never_twice_then_accepting",
                     {Answers::kNever, Answers::kNever, Answers::kAccepting},
                     Gave("page"),
                     false},
        AddressesRow{
            "refusing_then_accepting", {Answers::kRefusing, Answers::kAccepting}, Gave("page"), true},
        // The first may still answer: the time runs out rather than the refusal ending it.
        AddressesRow{"never_then_refusing",
                     {Answers::kNever, Answers::kRefusing},
                     Failed(Failure::kSocket, {"10060", "Connection timed out."}),
                     false},
        AddressesRow{"refusing_twice",
                     {Answers::kRefusing, Answers::kRefusing},
                     Failed(Failure::kSocket, {"10061", "Connection refused."}),
                     true}),
    RowName{});

struct StrayRow {
  const char* name;
  bool stopped;     // each fetch stopped during its look-up, else timed out
  bool otherNames;  // each fetch to a name of its own, else all to one
  friend void PrintTo(const StrayRow& r, std::ostream* os) { *os << r.name; }
};

class ClientStrayLookUpTest : public ::testing::TestWithParam<StrayRow> {};

// A look-up that never answers outlives its fetch; the client's later fetches wait on it
// rather than leave one thread more each.
TEST_P(ClientStrayLookUpTest, AtMostOneLookUpRunsPerClient) {
  const StrayRow& row = GetParam();
  GatedClient c;
  c.client.ConnectTimeout = row.stopped ? 30s : 5ms;
  if (row.stopped) {
    c.client.SetRunner([gate = c.gate](const std::function<void()>& work, std::stop_source stop) {
      std::thread worker(work);
      Eventually([&] { return gate->wasEntered(); });
      std::this_thread::sleep_for(1ms);  // a stop before the look-up or during it ends the fetch alike
      stop.request_stop();
      worker.join();
    });
  }
  const Outcome want = row.stopped ? Failed(Failure::kAbandoned)
                                   : Failed(Failure::kSocket, {"10060", "Connection timed out."});
  for (int i = 0; i < 200; ++i) {
    const std::string host = row.otherNames ? "slow" + std::to_string(i) + ".test" : "slow.test";
    EXPECT_EQ(Fetch(c.client, "http://" + host + ":1/"), want);
  }
  EXPECT_EQ(c.gate->insideAndMost(), std::make_pair(1, 1));
  c.gate->release();
  EXPECT_TRUE(Eventually([&] { return c.gate->insideAndMost().first == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Client, ClientStrayLookUpTest,
                         ::testing::Values(StrayRow{"timed_out", false, false},
                                           StrayRow{"timed_out_other_names", false, true},
                                           StrayRow{"stopped", true, false}),
                         RowName{});

// A stop during a wait comes from the test's thread while the fetch waits on another.
TEST(ClientStopTest, DuringTheLookUpThenTheNextFetchLooksUpAfresh) {
  Server server(std::vector<Reply>{httpd::Ok("next")});
  GatedClient c;
  c.client.ConnectTimeout = 30s;
  const std::string address = "http://slow.test:" + std::to_string(server.port()) + "/";
  std::stop_source stop;
  auto fetch = std::async(std::launch::async, [&] { return Fetch(c.client, address, stop.get_token()); });
  ASSERT_TRUE(Eventually([&] { return c.gate->wasEntered(); }));
  stop.request_stop();
  EXPECT_EQ(fetch.get(), Failed(Failure::kAbandoned));
  EXPECT_EQ(server.connections(), 0);
  // The stopped look-up's thread ends now too; the new fetch takes its answer, or looks up
  // afresh once it has ended.
  c.gate->release();
  EXPECT_EQ(Fetch(c.client, address), Gave("next"));
}

TEST(ClientStopTest, DuringTheConnect) {
  SilentHost silent;
  auto looked = std::make_shared<std::atomic<bool>>(false);
  GatedClient c([looked](const std::string&, std::uint16_t port) {
    *looked = true;
    return SystemResolve("127.0.0.1", port);
  });
  c.client.ConnectTimeout = 30s;
  std::stop_source stop;
  auto fetch =
      std::async(std::launch::async, [&] { return Fetch(c.client, silent.base() + "/", stop.get_token()); });
  ASSERT_TRUE(Eventually([&] { return looked->load(); }));
  // Time for the connect to start waiting; sooner or later, the outcome is the same.
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  EXPECT_EQ(fetch.get(), Failed(Failure::kAbandoned));
}

Reply HeldReply() {
  Reply held;
  held.silent = true;
  return held;
}

Reply HeldBody() { return httpd::HeadThenHold(httpd::Ok("the rest never comes")); }

struct StopRow {
  const char* name;
  Reply stopped;  // what the server sends of the reply the stop comes during
  bool byRunner;  // the stop_source the runner got, else the caller's token
  friend void PrintTo(const StopRow& r, std::ostream* os) { *os << r.name; }
};

class ClientStopDuringReplyTest : public ::testing::TestWithParam<StopRow> {};

TEST_P(ClientStopDuringReplyTest, EndsTheFetchAndTheNextOneFetchesOnANewConnection) {
  Server server(std::vector<Reply>{GetParam().stopped, httpd::Ok("next")});
  HttpClient client;
  int runs = 0;
  std::promise<std::stop_source> runners;  // the first fetch's, as its runner got it
  client.SetRunner([&](const std::function<void()>& work, std::stop_source stop) {
    if (++runs == 1) runners.set_value(stop);
    OnAnotherThread(work);
  });
  std::stop_source callers;
  auto fetch =
      std::async(std::launch::async, [&] { return Fetch(client, server.base() + "/", callers.get_token()); });
  auto given = runners.get_future();
  ASSERT_TRUE(Eventually([&] { return given.wait_for(0s) == std::future_status::ready; }));
  ASSERT_TRUE(Eventually([&] { return server.requests().size() == 1; }));
  (GetParam().byRunner ? given.get() : callers).request_stop();
  EXPECT_EQ(fetch.get(), Failed(Failure::kAbandoned));
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("next"));
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests().at(1).connection, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Client, ClientStopDuringReplyTest,
    ::testing::Values(StopRow{"held_reply_by_the_token", HeldReply(), false},
                      StopRow{"held_reply_by_the_runner", HeldReply(), true},
                      StopRow{"held_body_by_the_token", HeldBody(), false},
                      StopRow{"held_body_by_the_runner", HeldBody(), true}),
    RowName{});

TEST(ClientStopTest, AsThePageCameFailsTheFetchAndItsKeptConnectionGoes) {
  Server server(std::vector<Reply>{httpd::Ok("first"), httpd::Ok("next")});
  HttpClient client;
  bool stopAfterTheWork = true;
  client.SetRunner([&](const std::function<void()>& work, std::stop_source stop) {
    work();
    if (std::exchange(stopAfterTheWork, false)) stop.request_stop();
  });
  EXPECT_EQ(Fetch(client, server.base() + "/"), Failed(Failure::kAbandoned));
  // The first reply kept its connection open; a client that reused it would wait on the
  // raised signal.
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("next"));
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests().at(1).connection, 2);
}

TEST(ClientStopTest, RequestedBeforeTheFetchFailsAtOnceAndTheClientStaysUsable) {
  Server server(std::vector<Reply>{httpd::Ok("page")});
  HttpClient client;
  int runs = 0;
  client.SetRunner([&](const std::function<void()>& work, std::stop_source) {
    ++runs;
    work();
  });
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(Fetch(client, server.base() + "/", stop.get_token()), Failed(Failure::kAbandoned));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("page"));
  EXPECT_EQ(runs, 1);
}

class ClientRunnerTest : public ::testing::Test {
 protected:
  ClientRunnerTest() {
    client.SetConnector([this](const std::string& host, std::uint16_t port, const ConnectOptions& options) {
      connectedOn = std::this_thread::get_id();
      return ConnectTcp(host, port, options);
    });
    client.SetRunner([this](const std::function<void()>& work, std::stop_source) {
      ++runs;
      std::thread worker([&] {
        workedOn = std::this_thread::get_id();
        work();
      });
      worker.join();
    });
  }
  HttpClient client;
  int runs = 0;
  std::thread::id workedOn, connectedOn;
};

TEST_F(ClientRunnerTest, PageComesBackFromTheWorker) {
  Server server(std::vector<Reply>{httpd::Ok("page")});
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("page"));
  EXPECT_EQ(runs, 1);
  EXPECT_NE(workedOn, std::this_thread::get_id());
  EXPECT_EQ(connectedOn, workedOn);
}

TEST_F(ClientRunnerTest, FailureInsideTheWorkReachesTheCaller) {
  Server server(std::vector<Reply>{httpd::Status("HTTP/1.1 404 Not Found", "gone")});
  EXPECT_EQ(Fetch(client, server.base() + "/"), StatusFailure("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(Fetch(client, " " + server.base() + "/"), Failed(Failure::kUnknownProtocol));
  EXPECT_EQ(runs, 2);
}

TEST(ClientRunnerOwnTest, RunnerThatDoesNotRunTheWorkAbandonsTheFetch) {
  Server server(std::vector<Reply>{httpd::Ok("never")});
  HttpClient client;
  client.SetRunner([](const std::function<void()>&, std::stop_source) {});
  EXPECT_EQ(Fetch(client, server.base() + "/"), Failed(Failure::kAbandoned));
  EXPECT_EQ(server.connections(), 0);
}

TEST(ClientRunnerOwnTest, WhatTheRunnerThrowsPassesThrough) {
  HttpClient client;
  client.SetRunner([](const std::function<void()>&, std::stop_source) {
    throw std::runtime_error("the window is closing");
  });
  EXPECT_THROW(client.Get(u"http://127.0.0.1:1/"), std::runtime_error);
}

}  // namespace
}  // namespace kelvaro::net
