// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The demo site on the wire, read with a bare socket so the site is checked on its own.

#include "tools/demo-site/DemoSite.h"

#ifdef _WIN32
#include <winsock2.h>  // started by the site's server, which every test creates first
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kelvaro {
namespace {

#ifdef _WIN32
using Fd = SOCKET;
void CloseFd(Fd fd) { ::closesocket(fd); }
bool Valid(Fd fd) { return fd != INVALID_SOCKET; }
#else
using Fd = int;
void CloseFd(Fd fd) { ::close(fd); }
bool Valid(Fd fd) { return fd >= 0; }
#endif

class Connection {
 public:
  explicit Connection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = Valid(fd_) && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() {
    if (Valid(fd_)) CloseFd(fd_);
  }
  bool ok() const { return ok_; }

  void send(const std::string& request) {
    ASSERT_EQ(::send(fd_, request.data(), static_cast<int>(request.size()), 0),
              static_cast<int>(request.size()));
  }

  // One response: the head, then the body decoded from chunks or by Content-Length.
  bool receive(std::string& head, std::string& body) {
    // A response counts only once its head and its whole body are buffered; otherwise fill() waits
    // on the socket, and any false from fill() ends the call with false.
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return false;
    // The head keeps the CRLF that ends its last header line, so every header search can end with
    // "\r\n"; erasing end + 4 also drops the blank line.
    head = buffer_.substr(0, end + 2);
    buffer_.erase(0, end + 4);
    body.clear();
    if (head.find("Transfer-Encoding: chunked\r\n") != std::string::npos) {
      for (;;) {
        std::size_t line;
        while ((line = buffer_.find("\r\n")) == std::string::npos)
          if (!fill()) return false;
        // The size line is hex and strtoul stops at its CRLF, so "1a\r\n" gives 26.
        const std::size_t size = std::strtoul(buffer_.c_str(), nullptr, 16);
        // A chunk is complete once its size line, CRLF, data and closing CRLF are all buffered.
        // For "5\r\nhello\r\n", line is 1 and size is 5, so 10 bytes are needed.
        while (buffer_.size() < line + 2 + size + 2)
          if (!fill()) return false;
        body += buffer_.substr(line + 2, size);
        buffer_.erase(0, line + 2 + size + 2);
        // The zero-size chunk ends the body, and the erase above has already removed its
        // "0\r\n\r\n".
        if (size == 0) return true;
      }
    }
    const std::size_t at = head.find("Content-Length: ");
    // "Content-Length: " is 16 units long. With no such header the size is 0 and the body stays
    // empty.
    const std::size_t size = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 16, nullptr, 10);
    while (buffer_.size() < size)
      if (!fill()) return false;
    body = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return true;
  }

 private:
  bool fill() {
    char chunk[4096];
    const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
    // recv gives 0 when the peer closes and a negative value on error; both make receive fail,
    // which ClosesWhenAsked relies on.
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  Fd fd_;
  bool ok_ = false;
  std::string buffer_;
};

std::string Get(const std::string& target) {
  // There is no Connection header, so under HTTP/1.1 the server keeps the connection open between
  // requests.
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
}

TEST(DemoSite, ServesPagesChunkedOnOneKeptConnectionWithACookie) {
  const demo::DemoSite site;
  const std::string friendAddress = ToUtf8(site.friendRows().at(2).profileUrl);
  // Cutting off the base leaves only the path, which is valid because base prefixes the address.
  // The same is checked for the own profile just below.
  const std::string friendTarget = friendAddress.substr(site.base().size());
  ASSERT_EQ(site.profileUrl().rfind(site.base(), 0), 0u);

  Connection connection(site.port());
  ASSERT_TRUE(connection.ok());
  std::string head, body;
  connection.send(Get(site.profileUrl().substr(site.base().size()) + "/friends/"));
  ASSERT_TRUE(connection.receive(head, body));
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(head.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_NE(head.find("Set-Cookie: sessionid="), std::string::npos);
  EXPECT_NE(head.find("; Path=/\r\n"), std::string::npos);
  // The decoded chunks must join into exactly the page the site builds.
  EXPECT_EQ(body, site.friendPage());

  connection.send(Get(friendTarget + "/inventory/json/753/3"));
  ASSERT_TRUE(connection.receive(head, body));
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(head.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(body, site.inventory(friendAddress));

  // An unknown profile still gets an answer on the same connection, here a 404.
  connection.send(Get("/id/nobody/inventory/json/753/3"));
  ASSERT_TRUE(connection.receive(head, body));
  EXPECT_EQ(head.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 3u);
  // All three requests the site logged carry connection 1, so they came over the one socket opened
  // above.
  for (const auto& request : requests) EXPECT_EQ(request.connection, 1);
}

TEST(DemoSite, ClosesWhenAsked) {
  const demo::DemoSite site;
  Connection connection(site.port());
  ASSERT_TRUE(connection.ok());
  connection.send("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  std::string head, body;
  ASSERT_TRUE(connection.receive(head, body));
  EXPECT_EQ(head.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  // Once the server closes after "Connection: close", no further response can be read.
  EXPECT_FALSE(connection.receive(head, body));
}

}  // namespace
}  // namespace kelvaro
