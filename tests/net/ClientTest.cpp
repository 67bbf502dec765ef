// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The client against a real server on 127.0.0.1: exact request bytes, failure messages,
// cookies, keep-alive and redirects.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <map>

#include "net/HttpClient.h"
#include "net/Socket.h"
#ifndef _WIN32
#include "net/SocketPosix.h"
#endif
#include "tests/net/Outcome.h"
#include "tests/net/SilentHost.h"
#include "tests/net/UnderWine.h"
#include "tools/httpd/Server.h"

namespace kelvaro::net {
namespace {

using httpd::Reply;
using httpd::Server;

// Converts a UTF-8 literal into the client's Text type, so addresses and bodies in the rows can be
// written as plain strings.
Text T(const std::string& utf8) { return FromUtf8(utf8); }

// Runs one GET and folds the result into a single Outcome: either the page converted back to
// UTF-8, or the failure the client raised. This lets every test compare one value.
Outcome Fetch(HttpClient& client, const std::string& address) {
  return OutcomeOf([&] { return ToUtf8(client.Get(T(address))); });
}

// The outcome for a reply whose status the client does not accept; the failure carries the status
// line exactly as the server sent it.
Outcome StatusFailure(const std::string& statusLine) { return Failed(Failure::kStatus, {statusLine}); }

// The window's two clients.
struct Clients {
  // Friend keeps the default settings and, as the redirect rows show, never follows a Location;
  // Inventory follows them.
  HttpClient Friend, Inventory;
  Clients() {
    Inventory.HandleRedirects = true;
    // With this bound the redirect rows show two redirects followed and a third refused, the
    // client then reporting the status of the reply it stopped at.
    Inventory.RedirectMaximum = 3;
  }
};

// Every request ends with these headers, in this order, after the Host line; the exact-bytes tests
// append them to the expected request.
const std::string kHeadTail =
    "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

// One row of the request-target test: the path put into the address and the target that must
// appear in the request line.
struct Target {
  const char* name;
  std::string path, target;
  // Lets gtest name a failing row instead of printing its fields.
  friend void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }
};

class ClientHeadTest : public ::testing::TestWithParam<Target> {};

// Compares the whole request byte for byte: request line, Host with the server's port, the fixed
// header tail and the empty line ending the head.
TEST_P(ClientHeadTest, IsExact) {
  Server server(std::vector<Reply>{httpd::Ok("x")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + GetParam().path), Gave("x"));
  const auto requests = server.requests();
  // Exactly one request shows the client sent nothing else, such as a retry.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, "GET " + GetParam().target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 std::to_string(server.port()) + "\r\n" + kHeadTail + "\r\n");
}

// The rows show the path and query sent unchanged, doubled slashes and percent escapes included;
// non-ASCII characters reach the wire as question marks; an address with no path asks for "/".
INSTANTIATE_TEST_SUITE_P(Client, ClientHeadTest,
                         ::testing::Values(Target{"friend_page", "/profiles/1/friends/", "/profiles/1/friends/"},
                                           Target{"doubled_slash", "/id/x//friends/", "/id/x//friends/"},
                                           Target{"query_unchanged", "/a?b=c&d=%41", "/a?b=c&d=%41"},
                                           Target{"non_ascii", "/\xE4\xB8\xAD\xE6\x96\x87?q=\xC3\xA9", "/???q=?"},
                                           Target{"no_path", "", "/"}),
                         RowName{});

TEST(ClientRequestTest, PortEightyIsLeftOutOfHost) {
  // Port 80 is not ours to listen on, so this one exchange goes through an in-memory stream.
  HttpClient client;
  // Set by the connector, so the test can read back afterwards what the client wrote.
  MemoryStream* stream = nullptr;
  std::string host;
  std::uint16_t port = 0;
  // Replaces the real connect: it records the host and port the client asked for and hands back a
  // stream preloaded with a complete 2-byte reply.
  client.SetConnector([&](const std::string& h, std::uint16_t p, const ConnectOptions&) {
    host = h;
    port = p;
    auto s = std::make_unique<MemoryStream>("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    stream = s.get();
    return s;
  });
  EXPECT_EQ(Fetch(client, "http://Steam.example/p"), Gave("ok"));
  EXPECT_EQ(host, "Steam.example");
  EXPECT_EQ(port, 80);
  // The Host header leaves out the default port and keeps the host's letters as they were written
  // in the address.
  EXPECT_EQ(stream->written, "GET /p HTTP/1.1\r\nHost: Steam.example\r\n" + kHeadTail + "\r\n");
}

// Cookies are taken even from a 404 reply, Set-Cookie is matched whatever its letter case, and a
// Set-Cookie2 header feeds the same store.
TEST(ClientRequestTest, CookiesAreSentWithCookie2) {
  Server server(std::vector<Reply>{
      httpd::Status("HTTP/1.1 404 Not Found", "gone", {"Set-Cookie: a=1; Path=/", "SET-COOKIE: b=2"}),
      httpd::Ok("x", "text/html", {"set-cookie2: c=3; Version=1"}), httpd::Ok("y")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/p"), StatusFailure("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(Fetch(client, server.base() + "/p"), Gave("x"));
  EXPECT_EQ(Fetch(client, server.base() + "/p"), Gave("y"));
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 3u);
  // The first request goes out before any reply, so it carries no cookies.
  EXPECT_EQ(r[0].header("Cookie"), "");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  // Cookies are joined with "; " in the order they arrived, and a Cookie2 version header goes with
  // them even though no Set-Cookie2 had arrived yet.
  EXPECT_EQ(r[1].raw, "GET /p HTTP/1.1\r\n" + host + kHeadTail + "Cookie: a=1; b=2\r\nCookie2: $Version=\"1\"\r\n\r\n");
  // The Set-Cookie2 cookie from the second reply joins the others in the third request.
  EXPECT_EQ(r[2].header("Cookie"), "a=1; b=2; c=3");
}

// An address holding a control character fails before any connection, so a CR LF cannot smuggle a
// header into the request.
TEST(ClientRequestTest, UnsafeAddressesNeverReachTheWire) {
  Server server(std::vector<Reply>{});
  HttpClient client;
  const std::string position = std::to_string(server.base().size() + 3);
  EXPECT_EQ(Fetch(client, server.base() + "/a\r\nX-Injected: 1"),
            Failed(Failure::kControlCharacter, {"The address", "U+000D", position}));
  // A different control character in the same place reports its own code point and the same
  // position.
  EXPECT_EQ(Fetch(client, server.base() + "/a\x01"),
            Failed(Failure::kControlCharacter, {"The address", "U+0001", position}));
  // Neither address opened a connection.
  EXPECT_EQ(server.connections(), 0);
}

// One row of the served-failure test: the reply the server gives and the outcome the client must
// produce from it.
struct Served {
  const char* name;
  Reply reply;
  Outcome want;
  friend void PrintTo(const Served& s, std::ostream* os) { *os << s.name; }
};

class ClientServedTest : public ::testing::TestWithParam<Served> {};

TEST_P(ClientServedTest, FailsAsTheReplyDeserves) {
  Server server(std::vector<Reply>{GetParam().reply});
  HttpClient client;
  // Bounds the rows where the server stays silent or holds the connection open, so they fail
  // within a short time instead of hanging.
  client.ReadTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(Fetch(client, server.base() + "/"), GetParam().want);
}

std::vector<Served> ServedFailures() {
  // A silent reply sends nothing, so the client's read must time out.
  Reply silent;
  silent.silent = true;
  Reply cut = httpd::Ok("0123456789");
  // Stops the server four bytes short of the end; those are body bytes, so 6 of the 10 announced
  // body bytes arrive and the failure reports "6" and "10".
  cut.cutAfter = cut.bytes.size() - 4;
  // The other protocol's first bytes, then the server waits for the client's.
  Reply upgraded = httpd::Raw(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n\x81\x05hello");
  // Holds the connection open after every byte is written, so the client must judge the 101 reply
  // by its status line rather than by the connection closing.
  upgraded.holdAfter = upgraded.bytes.size();
  // An odd reason phrase, extra blanks and non-ASCII bytes included, is kept verbatim in the
  // failure; a close before any byte is a graceful close; a non-HTTP first line is reported
  // without its CR LF.
  return {
      {"status", httpd::Status("HTTP/1.1 404 Not Found", "<html>nope</html>"), StatusFailure("HTTP/1.1 404 Not Found")},
      {"status_odd_reason", httpd::Status("HTTP/1.1 503  Busy \xE5\xBF\x99", ""), StatusFailure("HTTP/1.1 503  Busy \xE5\xBF\x99")},
      {"closed_before_status", httpd::Raw("", true), Failed(Failure::kClosedGracefully)},
      {"read_timeout", silent, Failed(Failure::kReadTimeout)},
      {"cut_body", cut, Failed(Failure::kBodyCut, {"6", "10"})},
      {"garbage", httpd::Raw("SSH-2.0-OpenSSH\r\n", true), Failed(Failure::kBadStatusLine, {"SSH-2.0-OpenSSH"})},
      {"switching_protocols", upgraded, StatusFailure("HTTP/1.1 101 Switching Protocols")},
  };
}

INSTANTIATE_TEST_SUITE_P(Client, ClientServedTest, ::testing::ValuesIn(ServedFailures()), RowName{});

TEST(ClientFailureTest, ResetByPeer) {
  if (UnderWine())
    GTEST_SKIP() << "Wine reads a reset that arrived before the read as an orderly close "
                    "(recv gives 0, SO_ERROR 0); Linux and Windows report it";
  // The head announces 100 body bytes, only three follow, then the server resets; every platform
  // must report the Winsock number and text for a reset.
  Reply reset = httpd::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
  reset.reset = true;
  Server server(std::vector<Reply>{reset});
  HttpClient client;
  client.ReadTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(Fetch(client, server.base() + "/"), Failed(Failure::kSocket, {"10054", "Connection reset by peer."}));
}

struct Given {
  const char* name;
  std::string address;  // "{base}" stands for the server's base address
  Outcome want;
  friend void PrintTo(const Given& g, std::ostream* os) { *os << g.name; }
};

// Replaces only the first "{base}"; six is the placeholder's length. An address without it comes
// back unchanged.
std::string WithBase(std::string address, const std::string& base) {
  if (const auto at = address.find("{base}"); at != std::string::npos) address.replace(at, 6, base);
  return address;
}

// A first fetch whose address names no host and no usable scheme: nothing is sent.
class ClientFirstAddressTest : public ::testing::TestWithParam<Given> {};

// The server is ready to answer, so a zero connection count proves the client refused the address
// itself.
TEST_P(ClientFirstAddressTest, FailsBeforeConnecting) {
  Server server(std::vector<Reply>{httpd::Ok("page")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, WithBase(GetParam().address, server.base())), GetParam().want);
  EXPECT_EQ(server.connections(), 0);
}

// A path alone or an empty address has no host to go to yet; https is refused by name, other
// schemes as unknown; a leading blank keeps the scheme from being recognised.
INSTANTIATE_TEST_SUITE_P(
    Client, ClientFirstAddressTest,
    ::testing::Values(Given{"no_host_yet", "/friends/", Failed(Failure::kUnknownProtocol)},
                      Given{"empty", "", Failed(Failure::kUnknownProtocol)},
                      Given{"https", "https://127.0.0.1:1/", Failed(Failure::kHttpsNotSupported)},
                      Given{"other_scheme", "gopher://127.0.0.1:1/", Failed(Failure::kUnknownProtocol)},
                      Given{"blank_before_scheme", " {base}/friends/", Failed(Failure::kUnknownProtocol)}),
    RowName{});

// After a first fetch, an address without a scheme goes to the same host; one with text
// where a scheme should stand goes nowhere, and the last host's page is not its result.
class ClientLaterAddressTest : public ::testing::TestWithParam<Given> {};

TEST_P(ClientLaterAddressTest, GoesToTheLastHostOnlyWithoutAScheme) {
  // The server echoes each request's target as the body, so the outcome shows which target was
  // asked for.
  Server server([](const httpd::Request& r) { return httpd::Ok(r.target); });
  HttpClient client;
  // This fetch gives the client a last host for the scheme-less addresses that follow.
  ASSERT_EQ(Fetch(client, server.base() + "/id/x"), Gave("/id/x"));
  EXPECT_EQ(Fetch(client, WithBase(GetParam().address, server.base())), GetParam().want);
  // A failing row must not reach the server, leaving only the first request.
  EXPECT_EQ(server.requests().size(), GetParam().want.failure ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Client, ClientLaterAddressTest,
    ::testing::Values(Given{"path", "/friends/", Gave("/friends/")},
                      Given{"empty", "", Gave("/")},
                      Given{"scheme_in_query", "/friends/?u=http://x", Gave("/friends/?u=http://x")},
                      Given{"blank_before_scheme", " {base}/friends/", Failed(Failure::kUnknownProtocol)},
                      Given{"word_before_scheme", "x {base}/friends/", Failed(Failure::kUnknownProtocol)},
                      Given{"non_ascii_before_scheme", "\xE2\x80\x8B{base}/friends/", Failed(Failure::kUnknownProtocol)}),
    RowName{});

TEST(ClientFailureTest, ConnectionRefused) {
  std::string base;
  {
    // The server is destroyed at the end of this block, so its port is closed by the time the
    // client connects.
    Server gone(std::vector<Reply>{});
    base = gone.base();
  }
  HttpClient client;
  // A refusal is reported with the Winsock number and text on every platform.
  EXPECT_EQ(Fetch(client, base + "/"), Failed(Failure::kSocket, {"10061", "Connection refused."}));
}

TEST(ClientFailureTest, ConnectTimesOut) {
  SilentHost silent;
  HttpClient client;
  // The connect must give up after this time; the failure carries the Winsock timed-out number.
  client.ConnectTimeout = std::chrono::milliseconds(200);
  client.ReadTimeout = std::chrono::milliseconds(1000);  // bounds the test should a handshake get through
  EXPECT_EQ(Fetch(client, silent.base() + "/"), Failed(Failure::kSocket, {"10060", "Connection timed out."}));
}

// The system's code for a failure: errno, mapped to the Windows number; or on Windows
// Winsock's own number, which is what the user reads.
#ifdef _WIN32
#define SYSTEM_CODE(posix, winsock) winsock
// On Windows the code already is the Winsock number.
int NumberOf(int code) { return code; }
#else
#define SYSTEM_CODE(posix, winsock) posix
// Elsewhere errno goes through the socket layer's table to the Winsock number.
int NumberOf(int code) { return SocketNumberForErrno(code); }
#endif

// One row: the platform's own error code, the Winsock number it must map to, and the text shown
// for that number.
struct SystemError {
  const char* name;
  int code;  // the system's own
  int number;
  std::string text;
  friend void PrintTo(const SystemError& e, std::ostream* os) { *os << e.name; }
};

class SocketErrorNumberTest : public ::testing::TestWithParam<SystemError> {};

// Checks both steps a socket error takes before the user reads it: code to number, then number to
// text.
TEST_P(SocketErrorNumberTest, IsThatOfWindows) {
  EXPECT_EQ(NumberOf(GetParam().code), GetParam().number);
  EXPECT_EQ(SocketErrorText(GetParam().number), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Client, SocketErrorNumberTest,
    ::testing::Values(SystemError{"refused", SYSTEM_CODE(ECONNREFUSED, WSAECONNREFUSED), 10061, "Connection refused."},
                      SystemError{"timed_out", SYSTEM_CODE(ETIMEDOUT, WSAETIMEDOUT), 10060, "Connection timed out."},
                      SystemError{"reset", SYSTEM_CODE(ECONNRESET, WSAECONNRESET), 10054, "Connection reset by peer."},
                      SystemError{"net_unreachable", SYSTEM_CODE(ENETUNREACH, WSAENETUNREACH), 10051, "Network is unreachable."},
                      SystemError{"host_unreachable", SYSTEM_CODE(EHOSTUNREACH, WSAEHOSTUNREACH), 10065, "No route to host."},
                      SystemError{"aborted", SYSTEM_CODE(ECONNABORTED, WSAECONNABORTED), 10053, "Software caused connection abort."}),
    RowName{});

TEST(SocketErrorTest, FailedLookUpIsHostNotFound) {
#ifdef _WIN32
  EXPECT_EQ(EAI_NONAME, 11001);  // getaddrinfo's code is the number itself
#else
  // Both a name that does not exist and a temporary look-up failure map to 11001, so they read the
  // same to the user.
  EXPECT_EQ(SocketNumberForLookup(EAI_NONAME), 11001);
  EXPECT_EQ(SocketNumberForLookup(EAI_AGAIN), 11001);
#endif
  EXPECT_EQ(SocketErrorText(11001), "Host not found.");
}

// A reply with Connection: close and an HTTP/1.0 reply each end their connection, so the request
// after each opens a new one; the others reuse it, giving connections 1, 1, 2, 2, 3.
TEST(ClientKeepAliveTest, ReusesTheConnectionUnlessToldToClose) {
  Server server(std::vector<Reply>{httpd::Ok("1"), httpd::Ok("2", "text/html", {"Connection: close"}), httpd::Ok("3"),
                                   httpd::Raw("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n4"), httpd::Ok("5")});
  HttpClient client;
  for (const char* want : {"1", "2", "3", "4", "5"}) EXPECT_EQ(Fetch(client, server.base() + "/"), Gave(want));
  std::vector<int> on;
  // The server numbers the connections it accepts, starting at 1.
  for (const auto& r : server.requests()) on.push_back(r.connection);
  EXPECT_EQ(on, (std::vector<int>{1, 1, 2, 2, 3}));
}

TEST(ClientKeepAliveTest, ReconnectsOnceWhenTheServerClosedAKeptConnection) {
  // The first reply leaves the client believing the connection is kept open.
  Reply thenClose = httpd::Ok("first");
  thenClose.close = true;  // the server goes without saying so
  Server server(std::vector<Reply>{thenClose, httpd::Ok("second")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("first"));
  // The request written to the dead connection fails; the client connects again and resends once.
  // Only the resent request reaches the server, on connection 2 and with its own target.
  EXPECT_EQ(Fetch(client, server.base() + "/again"), Gave("second"));
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].connection, 2);
  EXPECT_EQ(r[1].target, "/again");
}

TEST(ClientKeepAliveTest, DoesNotRetryOnAFreshConnection) {
  Reply thenClose = httpd::Ok("first");
  thenClose.close = true;
  // After the unannounced close, the fresh connection closes before any status, and "never" is
  // left unsent.
  Server server(std::vector<Reply>{thenClose, httpd::Raw("", true), httpd::Ok("never")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("first"));
  // A failure on a connection just opened is not retried, so the graceful close reaches the
  // caller.
  EXPECT_EQ(Fetch(client, server.base() + "/"), Failed(Failure::kClosedGracefully));
  // One request per connection: the first, and the one on the fresh connection.
  EXPECT_EQ(server.requests().size(), 2u);
}

// Each reply must come back as UTF-8, whatever its transfer coding and declared charset.
TEST(ClientBodyTest, ChunkedAndCharsetOverTheWire) {
  // The body is chunked and declared with a quoted charset whose parameter name is mixed-case; the
  // expected result is its UTF-8 form.
  Reply chunked = httpd::Chunked("\xD6\xD0\xCE\xC4 text", 3, "text/html; Charset=\"GBK\"");
  chunked.writePiece = 1;
  Server server(std::vector<Reply>{chunked, httpd::Ok("caf\xE9", "text/plain"),
                                   httpd::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n\xE4\xB8\xAD", true)});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("\xE4\xB8\xAD\xE6\x96\x87 text"));
  // A text/plain body with no charset is still converted: its single non-ASCII byte comes back as
  // two bytes of UTF-8.
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("caf\xC3\xA9"));
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave("\xE4\xB8\xAD"));
}

// A small site for the redirect rules: each path answers as its name says.
std::map<std::string, Reply> RedirectSite(const std::string& other) {
  // Keys are full request targets, query included, which is why the relative redirect's target
  // appears with "?x=1".
  std::map<std::string, Reply> site;
  site["/found"] = httpd::Redirect(302, "/target");
  site["/ok-location"] = httpd::Status("HTTP/1.1 200 OK", "ok body", {"Location: /target"});
  site["/created"] = httpd::Status("HTTP/1.1 201 Created", "created body", {"Location: /target"});
  site["/not-modified"] = httpd::Status("HTTP/1.1 304 Not Modified");
  site["/not-found-location"] = httpd::Status("HTTP/1.1 404 Not Found", "", {"Location: /target"});
  // A relative Location is resolved against the directory of "/dir/relative", giving
  // "/dir/target?x=1".
  site["/dir/relative"] = httpd::Redirect(301, "target?x=1");
  site["/dir/target?x=1"] = httpd::Ok("relative body");
  site["/no-location"] = httpd::Status("HTTP/1.1 302 Found");
  site["/https"] = httpd::Redirect(302, "https://127.0.0.1/secure");
  site["/one"] = httpd::Redirect(302, "/two");
  site["/two"] = httpd::Redirect(303, "/target");
  // This chain needs three redirects to reach /target; Inventory stops at the 302 from /five and
  // reports it.
  site["/three"] = httpd::Redirect(307, "/four");
  site["/four"] = httpd::Redirect(301, "/five");
  site["/five"] = httpd::Redirect(302, "/target");
  // Every shown caller passes an empty string, so this Location is "/target" as well.
  site["/elsewhere"] = httpd::Redirect(302, other + "/target");
  // The tab is the Location's third character, which the control-character failure reports as
  // position "3".
  site["/control"] = httpd::Redirect(302, "/a\tb");
  site["/target"] = httpd::Ok("target body");
  return site;
}

struct RedirectRow {
  const char* name;
  std::string path;
  Outcome friendWant, inventoryWant;
  friend void PrintTo(const RedirectRow& r, std::ostream* os) { *os << r.name; }
};

class ClientRedirectTest : public ::testing::TestWithParam<RedirectRow> {};

TEST_P(ClientRedirectTest, RulesForBothClients) {
  // A fresh site is built for each request; targets it lacks get a bare 404.
  Server server([](const httpd::Request& r) {
    auto site = RedirectSite("");
    auto it = site.find(r.target);
    return it == site.end() ? httpd::Status("HTTP/1.1 404 Not Found") : it->second;
  });
  Clients c;
  EXPECT_EQ(Fetch(c.Friend, server.base() + GetParam().path), GetParam().friendWant);
  EXPECT_EQ(Fetch(c.Inventory, server.base() + GetParam().path), GetParam().inventoryWant);
}

// Friend reports any 3xx, and even a 200 carrying Location, as a status failure. Inventory follows
// a Location on 200, 3xx and 404 replies but not on 201 or 304, and a 302 without Location fails
// for both.
INSTANTIATE_TEST_SUITE_P(
    Client, ClientRedirectTest,
    ::testing::Values(
        RedirectRow{"found", "/found", StatusFailure("HTTP/1.1 302 Found"), Gave("target body")},
        RedirectRow{"ok_with_location", "/ok-location", StatusFailure("HTTP/1.1 200 OK"), Gave("target body")},
        RedirectRow{"created_with_location", "/created", Gave("created body"), Gave("created body")},
        RedirectRow{"not_modified", "/not-modified", StatusFailure("HTTP/1.1 304 Not Modified"),
                    StatusFailure("HTTP/1.1 304 Not Modified")},
        RedirectRow{"not_found_with_location", "/not-found-location", StatusFailure("HTTP/1.1 404 Not Found"),
                    Gave("target body")},
        RedirectRow{"relative", "/dir/relative", StatusFailure("HTTP/1.1 301 Moved Permanently"), Gave("relative body")},
        RedirectRow{"no_location", "/no-location", StatusFailure("HTTP/1.1 302 Found"), StatusFailure("HTTP/1.1 302 Found")},
        RedirectRow{"to_https", "/https", StatusFailure("HTTP/1.1 302 Found"), Failed(Failure::kHttpsNotSupported)},
        RedirectRow{"two_followed", "/one", StatusFailure("HTTP/1.1 302 Found"), Gave("target body")},
        RedirectRow{"third_fails", "/three", StatusFailure("HTTP/1.1 307 Temporary Redirect"),
                    StatusFailure("HTTP/1.1 302 Found")},
        RedirectRow{"control_character", "/control", StatusFailure("HTTP/1.1 302 Found"),
                    Failed(Failure::kControlCharacter, {"The redirect address", "U+0009", "3"})}),
    RowName{});

TEST(ClientCookieTest, EachClientHasItsOwnStore) {
  Server server([](const httpd::Request& r) {
    // The cookie comes with a 500 reply and is stored all the same.
    if (r.target == "/set") return httpd::Status("HTTP/1.1 500 Oops", "", {"Set-Cookie: who=friend"});
    return httpd::Ok(r.header("Cookie"));
  });
  Clients c;
  EXPECT_EQ(Fetch(c.Friend, server.base() + "/set"), StatusFailure("HTTP/1.1 500 Oops"));
  EXPECT_EQ(Fetch(c.Friend, server.base() + "/show"), Gave("who=friend"));
  // Inventory's store is separate from Friend's, so it sends nothing.
  EXPECT_EQ(Fetch(c.Inventory, server.base() + "/show"), Gave(""));
  HttpClient later;  // a new client starts empty
  EXPECT_EQ(Fetch(later, server.base() + "/show"), Gave(""));
}

TEST(ClientCookieTest, CookiesStayWithTheirHostAcrossRedirects) {
  // 127.0.0.1 and localhost are two hosts on the same loopback server.
  Server server([](const httpd::Request& r) {
    // Cuts the port, colon included, from the Host header, so the redirect names the same server
    // under the other host name.
    const std::string port = r.header("Host").substr(r.header("Host").find(':'));
    if (r.target == "/start")
      return httpd::Redirect(302, "http://localhost" + port + "/show", {"Set-Cookie: ip=1", "Set-Cookie: sec=1; Secure"});
    // The brackets make an empty Cookie header show as "[]" rather than as an empty body.
    return httpd::Ok(std::string(1, '[').append(r.header("Cookie")).append("]"));
  });
  Clients c;
  c.Inventory.SetConnector([](const std::string& host, std::uint16_t port, const ConnectOptions& options) {
    return ConnectTcp(host == "localhost" ? "127.0.0.1" : host, port, options);  // never leaves loopback
  });
  EXPECT_EQ(Fetch(c.Inventory, server.base() + "/start"), Gave("[]"));
  EXPECT_EQ(Fetch(c.Inventory, server.base() + "/show"), Gave("[ip=1]"));
  const auto r = server.requests();
  // The followed request named localhost and the server's port in its Host header.
  EXPECT_EQ(r.at(1).header("Host"), "localhost:" + std::to_string(server.port()));
}

TEST(ClientCookieTest, OffMeansNoneStoredOrSent) {
  // Every reply sets a cookie and echoes the Cookie header it received.
  Server server([](const httpd::Request& r) { return httpd::Ok(r.header("Cookie"), "text/plain", {"Set-Cookie: a=1"}); });
  HttpClient client;
  client.AllowCookies = false;
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave(""));
  // Even after a Set-Cookie, nothing is sent while AllowCookies is false.
  EXPECT_EQ(Fetch(client, server.base() + "/"), Gave(""));
}

}  // namespace
}  // namespace kelvaro::net
