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
#include "tests/net/UnderWine.h"
#include "tools/httpd/Server.h"

namespace kelvaro::net {
namespace {

using httpd::Reply;
using httpd::Server;

Text T(const std::string& utf8) { return FromUtf8(utf8); }

std::string Fetch(HttpClient& client, const std::string& address) {
  try {
    return ToUtf8(client.Get(T(address)));
  } catch (const HttpError& e) {
    return std::string("error: ") + e.what();
  }
}

// The window's two clients.
struct Clients {
  HttpClient Friend, Inventory;
  Clients() {
    Inventory.HandleRedirects = true;
    Inventory.RedirectMaximum = 3;
  }
};

const std::string kHeadTail =
    "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

TEST(ClientRequestTest, HeadIsExact) {
  const std::pair<std::string, std::string> cases[] = {
      {"/profiles/1/friends/", "/profiles/1/friends/"},
      {"/id/x//friends/", "/id/x//friends/"},
      {"/a?b=c&d=%41", "/a?b=c&d=%41"},
      {"/\xE4\xB8\xAD\xE6\x96\x87?q=\xC3\xA9", "/???q=?"},
      {"", "/"},
  };
  for (const auto& [path, target] : cases) {
    Server server(std::vector<Reply>{httpd::Ok("x")});
    HttpClient client;
    EXPECT_EQ(Fetch(client, server.base() + path), "x");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                   std::to_string(server.port()) + "\r\n" + kHeadTail + "\r\n");
  }
}

TEST(ClientRequestTest, PortEightyIsLeftOutOfHost) {
  // Port 80 is not ours to listen on, so this one exchange goes through an in-memory stream.
  HttpClient client;
  MemoryStream* stream = nullptr;
  std::string host;
  std::uint16_t port = 0;
  client.SetConnector([&](const std::string& h, std::uint16_t p, auto, auto) {
    host = h;
    port = p;
    auto s = std::make_unique<MemoryStream>("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    stream = s.get();
    return s;
  });
  EXPECT_EQ(Fetch(client, "http://Steam.example/p"), "ok");
  EXPECT_EQ(host, "Steam.example");
  EXPECT_EQ(port, 80);
  EXPECT_EQ(stream->written, "GET /p HTTP/1.1\r\nHost: Steam.example\r\n" + kHeadTail + "\r\n");
}

TEST(ClientRequestTest, CookiesAreSentWithCookie2) {
  Server server(std::vector<Reply>{
      httpd::Status("HTTP/1.1 404 Not Found", "gone", {"Set-Cookie: a=1; Path=/", "SET-COOKIE: b=2"}),
      httpd::Ok("x", "text/html", {"set-cookie2: c=3; Version=1"}), httpd::Ok("y")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/p"), "error: HTTP/1.1 404 Not Found");
  EXPECT_EQ(Fetch(client, server.base() + "/p"), "x");
  EXPECT_EQ(Fetch(client, server.base() + "/p"), "y");
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].header("Cookie"), "");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  EXPECT_EQ(r[1].raw, "GET /p HTTP/1.1\r\n" + host + kHeadTail + "Cookie: a=1; b=2\r\nCookie2: $Version=\"1\"\r\n\r\n");
  EXPECT_EQ(r[2].header("Cookie"), "a=1; b=2; c=3");
}

TEST(ClientRequestTest, UnsafeAddressesNeverReachTheWire) {
  Server server(std::vector<Reply>{});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/a\r\nX-Injected: 1"),
            "error: The address contains a control character (U+000D) at position " +
                std::to_string(server.base().size() + 3) + " and was not requested.");
  EXPECT_EQ(Fetch(client, server.base() + "/a\x01"), "error: The address contains a control character (U+0001) at position " +
                                                         std::to_string(server.base().size() + 3) + " and was not requested.");
  EXPECT_EQ(server.connections(), 0);
}

TEST(ClientFailureTest, Messages) {
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  Reply silent;
  silent.silent = true;
  Reply cut = httpd::Ok("0123456789");
  cut.cutAfter = cut.bytes.size() - 4;
  const Case cases[] = {
      {"status", httpd::Status("HTTP/1.1 404 Not Found", "<html>nope</html>"), "HTTP/1.1 404 Not Found"},
      {"status_odd_reason", httpd::Status("HTTP/1.1 503  Busy \xE5\xBF\x99", ""), "HTTP/1.1 503  Busy \xE5\xBF\x99"},
      {"closed_before_status", httpd::Raw("", true), "Connection Closed Gracefully."},
      {"read_timeout", silent, "Read timed out."},
      {"cut_body", cut, "The connection closed after 6 of 10 bytes of the response body."},
      {"garbage", httpd::Raw("SSH-2.0-OpenSSH\r\n", true), "The response does not start with an HTTP status line: \"SSH-2.0-OpenSSH\"."},
  };
  for (const auto& c : cases) {
    Server server(std::vector<Reply>{c.reply});
    HttpClient client;
    client.ReadTimeout = std::chrono::milliseconds(300);
    EXPECT_EQ(Fetch(client, server.base() + "/"), "error: " + c.message) << c.name;
  }
}

TEST(ClientFailureTest, ResetByPeer) {
  if (UnderWine())
    GTEST_SKIP() << "Wine reads a reset that arrived before the read as an orderly close "
                    "(recv gives 0, SO_ERROR 0); Linux and Windows report it";
  Reply reset = httpd::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
  reset.reset = true;
  Server server(std::vector<Reply>{reset});
  HttpClient client;
  client.ReadTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(Fetch(client, server.base() + "/"), "error: Socket Error # 10054\r\nConnection reset by peer.");
}

TEST(ClientFailureTest, AddressFailuresBeforeConnecting) {
  HttpClient client;
  EXPECT_EQ(Fetch(client, "/friends/"), "error: Unknown Protocol");
  EXPECT_EQ(Fetch(client, "https://127.0.0.1:1/"), "error: IOHandler value is not valid");
  EXPECT_EQ(Fetch(client, "gopher://127.0.0.1:1/"), "error: Unknown Protocol");
}

TEST(ClientFailureTest, AddressWithoutHostGoesToTheLastOne) {
  Server server(std::vector<Reply>{httpd::Ok("first"), httpd::Ok("second")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/id/x"), "first");
  EXPECT_EQ(Fetch(client, "/friends/"), "second");
  EXPECT_EQ(server.requests().at(1).target, "/friends/");
}

TEST(ClientFailureTest, ConnectionRefused) {
  std::string base;
  {
    Server gone(std::vector<Reply>{});
    base = gone.base();
  }
  HttpClient client;
  EXPECT_EQ(Fetch(client, base + "/"), "error: Socket Error # 10061\r\nConnection refused.");
}

TEST(ClientFailureTest, ConnectTimesOut) {
  // A loopback listener that never accepts, its queue filled: further handshakes go
  // unanswered, as with a host that has gone silent.
#ifdef _WIN32
  WSADATA winsock;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &winsock), 0);
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int len = sizeof(sockaddr_in);
#else
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  socklen_t len = sizeof(sockaddr_in);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<std::unique_ptr<Stream>> filling;
  for (int i = 0; i < 4; ++i) {
    try {
      filling.push_back(ConnectTcp("127.0.0.1", ntohs(addr.sin_port), std::chrono::milliseconds(200), std::chrono::seconds(1)));
    } catch (const SocketError&) {
      break;  // the queue is full
    }
  }
  HttpClient client;
  client.ConnectTimeout = std::chrono::milliseconds(200);
  client.ReadTimeout = std::chrono::milliseconds(1000);  // bounds the test should a handshake get through
  std::string address = "http://127.0.0.1:";
  address += std::to_string(ntohs(addr.sin_port));
  EXPECT_EQ(Fetch(client, address + "/"),
            "error: Socket Error # 10060\r\nConnection timed out.");
#ifdef _WIN32
  ::closesocket(listener);
#else
  ::close(listener);
#endif
}

// The system's code for a failure: errno, mapped to the Windows number; or on Windows
// Winsock's own number, which is what the user reads.
#ifdef _WIN32
#define SYSTEM_CODE(posix, winsock) winsock
int NumberOf(int code) { return code; }
#else
#define SYSTEM_CODE(posix, winsock) posix
int NumberOf(int code) { return SocketNumberForErrno(code); }
#endif

TEST(ClientFailureTest, SocketErrorNumbersAreThoseOfWindows) {
  const std::tuple<int, int, std::string> errnos[] = {
      {SYSTEM_CODE(ECONNREFUSED, WSAECONNREFUSED), 10061, "Connection refused."},
      {SYSTEM_CODE(ETIMEDOUT, WSAETIMEDOUT), 10060, "Connection timed out."},
      {SYSTEM_CODE(ECONNRESET, WSAECONNRESET), 10054, "Connection reset by peer."},
      {SYSTEM_CODE(ENETUNREACH, WSAENETUNREACH), 10051, "Network is unreachable."},
      {SYSTEM_CODE(EHOSTUNREACH, WSAEHOSTUNREACH), 10065, "No route to host."},
      {SYSTEM_CODE(ECONNABORTED, WSAECONNABORTED), 10053, "Software caused connection abort."},
  };
  for (const auto& [err, number, text] : errnos) {
    EXPECT_EQ(NumberOf(err), number);
    EXPECT_EQ(SocketErrorText(number), text);
    EXPECT_EQ(std::string(SocketError(number, SocketErrorText(number)).what()),
              "Socket Error # " + std::to_string(number) + "\r\n" + text);
  }
#ifdef _WIN32
  EXPECT_EQ(EAI_NONAME, 11001);  // getaddrinfo's code is the number itself
#else
  EXPECT_EQ(SocketNumberForLookup(EAI_NONAME), 11001);
  EXPECT_EQ(SocketNumberForLookup(EAI_AGAIN), 11001);
#endif
  EXPECT_EQ(SocketErrorText(11001), "Host not found.");
}

TEST(ClientKeepAliveTest, ReusesTheConnectionUnlessToldToClose) {
  Server server(std::vector<Reply>{httpd::Ok("1"), httpd::Ok("2", "text/html", {"Connection: close"}), httpd::Ok("3"),
                                   httpd::Raw("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n4"), httpd::Ok("5")});
  HttpClient client;
  for (const char* want : {"1", "2", "3", "4", "5"}) EXPECT_EQ(Fetch(client, server.base() + "/"), want);
  std::vector<int> on;
  for (const auto& r : server.requests()) on.push_back(r.connection);
  EXPECT_EQ(on, (std::vector<int>{1, 1, 2, 2, 3}));
}

TEST(ClientKeepAliveTest, ReconnectsOnceWhenTheServerClosedAKeptConnection) {
  Reply thenClose = httpd::Ok("first");
  thenClose.close = true;  // the server goes without saying so
  Server server(std::vector<Reply>{thenClose, httpd::Ok("second")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/"), "first");
  EXPECT_EQ(Fetch(client, server.base() + "/again"), "second");
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].connection, 2);
  EXPECT_EQ(r[1].target, "/again");
}

TEST(ClientKeepAliveTest, DoesNotRetryOnAFreshConnection) {
  Reply thenClose = httpd::Ok("first");
  thenClose.close = true;
  Server server(std::vector<Reply>{thenClose, httpd::Raw("", true), httpd::Ok("never")});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/"), "first");
  EXPECT_EQ(Fetch(client, server.base() + "/"), "error: Connection Closed Gracefully.");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(ClientBodyTest, ChunkedAndCharsetOverTheWire) {
  Reply chunked = httpd::Chunked("\xD6\xD0\xCE\xC4 text", 3, "text/html; Charset=\"GBK\"");
  chunked.writePiece = 1;
  Server server(std::vector<Reply>{chunked, httpd::Ok("caf\xE9", "text/plain"),
                                   httpd::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n\xE4\xB8\xAD", true)});
  HttpClient client;
  EXPECT_EQ(Fetch(client, server.base() + "/"), "\xE4\xB8\xAD\xE6\x96\x87 text");
  EXPECT_EQ(Fetch(client, server.base() + "/"), "caf\xC3\xA9");
  EXPECT_EQ(Fetch(client, server.base() + "/"), "\xE4\xB8\xAD");
}

// A small site for the redirect rules: each path answers as its name says.
std::map<std::string, Reply> RedirectSite(const std::string& other) {
  std::map<std::string, Reply> site;
  site["/found"] = httpd::Redirect(302, "/target");
  site["/ok-location"] = httpd::Status("HTTP/1.1 200 OK", "ok body", {"Location: /target"});
  site["/created"] = httpd::Status("HTTP/1.1 201 Created", "created body", {"Location: /target"});
  site["/not-modified"] = httpd::Status("HTTP/1.1 304 Not Modified");
  site["/not-found-location"] = httpd::Status("HTTP/1.1 404 Not Found", "", {"Location: /target"});
  site["/dir/relative"] = httpd::Redirect(301, "target?x=1");
  site["/dir/target?x=1"] = httpd::Ok("relative body");
  site["/no-location"] = httpd::Status("HTTP/1.1 302 Found");
  site["/https"] = httpd::Redirect(302, "https://127.0.0.1/secure");
  site["/one"] = httpd::Redirect(302, "/two");
  site["/two"] = httpd::Redirect(303, "/target");
  site["/three"] = httpd::Redirect(307, "/four");
  site["/four"] = httpd::Redirect(301, "/five");
  site["/five"] = httpd::Redirect(302, "/target");
  site["/elsewhere"] = httpd::Redirect(302, other + "/target");
  site["/control"] = httpd::Redirect(302, "/a\tb");
  site["/target"] = httpd::Ok("target body");
  return site;
}

TEST(ClientRedirectTest, RulesForBothClients) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      // path, Friend, Inventory
      {"/found", "error: HTTP/1.1 302 Found", "target body"},
      {"/ok-location", "error: HTTP/1.1 200 OK", "target body"},
      {"/created", "created body", "created body"},
      {"/not-modified", "error: HTTP/1.1 304 Not Modified", "error: HTTP/1.1 304 Not Modified"},
      {"/not-found-location", "error: HTTP/1.1 404 Not Found", "target body"},
      {"/dir/relative", "error: HTTP/1.1 301 Moved Permanently", "relative body"},
      {"/no-location", "error: HTTP/1.1 302 Found", "error: HTTP/1.1 302 Found"},
      {"/https", "error: HTTP/1.1 302 Found", "error: IOHandler value is not valid"},
      {"/one", "error: HTTP/1.1 302 Found", "target body"},  // two redirects are followed
      {"/three", "error: HTTP/1.1 307 Temporary Redirect", "error: HTTP/1.1 302 Found"},  // the third fails
      {"/control", "error: HTTP/1.1 302 Found",
       "error: The redirect address contains a control character (U+0009) at position 3 and was not requested."},
  };
  Server server([](const httpd::Request& r) {
    auto site = RedirectSite("");
    auto it = site.find(r.target);
    return it == site.end() ? httpd::Status("HTTP/1.1 404 Not Found") : it->second;
  });
  for (const auto& [path, friendWant, inventoryWant] : cases) {
    Clients c;
    EXPECT_EQ(Fetch(c.Friend, server.base() + path), friendWant) << path;
    EXPECT_EQ(Fetch(c.Inventory, server.base() + path), inventoryWant) << path;
  }
}

TEST(ClientCookieTest, EachClientHasItsOwnStore) {
  Server server([](const httpd::Request& r) {
    if (r.target == "/set") return httpd::Status("HTTP/1.1 500 Oops", "", {"Set-Cookie: who=friend"});
    return httpd::Ok(r.header("Cookie"));
  });
  Clients c;
  EXPECT_EQ(Fetch(c.Friend, server.base() + "/set"), "error: HTTP/1.1 500 Oops");
  EXPECT_EQ(Fetch(c.Friend, server.base() + "/show"), "who=friend");
  EXPECT_EQ(Fetch(c.Inventory, server.base() + "/show"), "");
  HttpClient later;  // a new client starts empty
  EXPECT_EQ(Fetch(later, server.base() + "/show"), "");
}

TEST(ClientCookieTest, CookiesStayWithTheirHostAcrossRedirects) {
  // 127.0.0.1 and localhost are two hosts on the same loopback server.
  Server server([](const httpd::Request& r) {
    const std::string port = r.header("Host").substr(r.header("Host").find(':'));
    if (r.target == "/start")
      return httpd::Redirect(302, "http://localhost" + port + "/show", {"Set-Cookie: ip=1", "Set-Cookie: sec=1; Secure"});
    return httpd::Ok(std::string(1, '[').append(r.header("Cookie")).append("]"));
  });
  Clients c;
  c.Inventory.SetConnector([](const std::string& host, std::uint16_t port, auto ct, auto rt) {
    return ConnectTcp(host == "localhost" ? "127.0.0.1" : host, port, ct, rt);  // never leaves loopback
  });
  EXPECT_EQ(Fetch(c.Inventory, server.base() + "/start"), "[]");
  EXPECT_EQ(Fetch(c.Inventory, server.base() + "/show"), "[ip=1]");
  const auto r = server.requests();
  EXPECT_EQ(r.at(1).header("Host"), "localhost:" + std::to_string(server.port()));
}

TEST(ClientCookieTest, OffMeansNoneStoredOrSent) {
  Server server([](const httpd::Request& r) { return httpd::Ok(r.header("Cookie"), "text/plain", {"Set-Cookie: a=1"}); });
  HttpClient client;
  client.AllowCookies = false;
  EXPECT_EQ(Fetch(client, server.base() + "/"), "");
  EXPECT_EQ(Fetch(client, server.base() + "/"), "");
}

}  // namespace
}  // namespace kelvaro::net
