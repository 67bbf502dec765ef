// Winsock behind the Stream seam. The error numbers the user reads are Winsock's own, as
// WSAGetLastError() gives them; their texts come from the one table in SocketErrors.cpp.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "net/HttpError.h"
#include "net/Socket.h"

namespace kelvaro::net {

namespace {

[[noreturn]] void ThrowNumber(int number) { throw SocketError(number, SocketErrorText(number)); }
[[noreturn]] void ThrowLast() { ThrowNumber(::WSAGetLastError()); }

// Once per process; never cleaned up, the program uses sockets until it exits.
void StartWinsock() {
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0) ThrowNumber(result);
}

enum class Ready { Yes, Failed, TimedOut };

// Waits for a non-blocking connect to finish, at most timeout. A failed connect shows in
// the exception set, not as writable.
Ready WaitConnected(SOCKET s, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    const long long us = std::max<long long>(left.count(), 0);
    timeval tv{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
    fd_set done, failed;
    FD_ZERO(&done);
    FD_ZERO(&failed);
    FD_SET(s, &done);
    FD_SET(s, &failed);
    const int r = ::select(0, nullptr, &done, &failed, &tv);
    if (r == SOCKET_ERROR) ThrowLast();
    if (r > 0) return FD_ISSET(s, &failed) ? Ready::Failed : Ready::Yes;
    if (us == 0) return Ready::TimedOut;
  }
}

// Reads and writes block, each bounded by the socket's own time-outs (SO_RCVTIMEO,
// SO_SNDTIMEO). Not non-blocking calls after select: under Wine a recv after select
// reports a reset connection as an orderly close. A timed-out socket is never used again:
// the client drops the connection on every error.
class WinSocket final : public Stream {
 public:
  explicit WinSocket(SOCKET s) : s_(s) {}
  ~WinSocket() override { ::closesocket(s_); }  // nothing to report: the socket is gone either way
  WinSocket(const WinSocket&) = delete;
  WinSocket& operator=(const WinSocket&) = delete;

  std::size_t read(char* data, std::size_t size) override {
    const int n = ::recv(s_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    const int err = ::WSAGetLastError();
    if (err == WSAETIMEDOUT) throw HttpError(Failure::kReadTimeout);
    ThrowNumber(err);
  }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int n = ::send(s_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)), 0);
      if (n == SOCKET_ERROR) ThrowLast();  // a send time-out reads as WSAETIMEDOUT, 10060
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  SOCKET s_;
};

// Back to blocking, with the read time-out on both directions (0 would mean none at all).
int BlockWithTimeouts(SOCKET s, std::chrono::milliseconds timeout) {
  u_long nonBlocking = 0;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return ::WSAGetLastError();
  const DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 1, 0x7FFFFFFF));
  if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0 ||
      ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
    return ::WSAGetLastError();
  return 0;
}

}  // namespace

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   std::chrono::milliseconds connectTimeout,
                                   std::chrono::milliseconds readTimeout) {
  StartWinsock();
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (name.empty()) ThrowNumber(WSAHOST_NOT_FOUND);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // getaddrinfo gives the Winsock number itself (11001 for an unknown host).
  if (const int r = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); r != 0) ThrowNumber(r);
  struct Free {
    addrinfo* a;
    ~Free() { ::freeaddrinfo(a); }
  } freeLater{found};

  const auto deadline = std::chrono::steady_clock::now() + connectTimeout;
  int lastError = WSAECONNREFUSED;
  for (addrinfo* a = found; a; a = a->ai_next) {
    // Not inherited by child processes, as SOCK_CLOEXEC on the POSIX side.
    const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
      lastError = ::WSAGetLastError();
      continue;
    }
    auto socket = std::make_unique<WinSocket>(s);  // closes s on every path
    u_long nonBlocking = 1;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
      lastError = ::WSAGetLastError();
      continue;
    }
    BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      if (const int err = ::WSAGetLastError(); err != WSAEWOULDBLOCK) {
        lastError = err;
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const Ready ready = left.count() > 0 ? WaitConnected(s, left) : Ready::TimedOut;
      if (ready == Ready::TimedOut) {
        lastError = WSAETIMEDOUT;
        break;  // the time is used up for every address
      }
      int err = 0;
      int len = sizeof err;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
      if (ready == Ready::Failed || err != 0) {
        lastError = err != 0 ? err : WSAECONNREFUSED;
        continue;
      }
    }
    if (const int err = BlockWithTimeouts(s, readTimeout); err != 0) {
      lastError = err;
      continue;
    }
    return socket;
  }
  ThrowNumber(lastError);
}

}  // namespace kelvaro::net
