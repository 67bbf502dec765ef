// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback listener that never accepts, its queue filled: further handshakes go unanswered,
// as with a host that has gone silent. A connect to it waits until its time-out.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/Socket.h"

namespace kelvaro::net {

class SilentHost {
 public:
  SilentHost() {
#ifdef _WIN32
    WSADATA winsock;
    ::WSAStartup(MAKEWORD(2, 2), &winsock);
    int len = sizeof(sockaddr_in);
#else
    socklen_t len = sizeof(sockaddr_in);
#endif
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ConnectOptions quick;
    quick.connectTimeout = std::chrono::milliseconds(200);
    quick.readTimeout = std::chrono::seconds(1);
    for (int i = 0; i < 4; ++i) {
      try {
        filling_.push_back(ConnectTcp("127.0.0.1", port_, quick));
      } catch (const SocketError&) {
        break;  // the queue is full
      }
    }
  }
  ~SilentHost() {
    filling_.clear();
#ifdef _WIN32
    ::closesocket(listener_);
#else
    ::close(listener_);
#endif
  }
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
#ifdef _WIN32
  SOCKET listener_;
#else
  int listener_;
#endif
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<Stream>> filling_;
};

}  // namespace kelvaro::net
