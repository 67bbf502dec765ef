// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Winsock behind the Stream seam: the system calls of SocketSystem.h. The error numbers the
// user reads are Winsock's own, as WSAGetLastError() gives them; their texts come from the
// one table in SocketErrors.cpp.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "net/HttpError.h"
#include "net/Socket.h"
#include "net/SocketSystem.h"

namespace kelvaro::net {

namespace {

using Clock = std::chrono::steady_clock;

SocketError NumberError(int number) { return SocketError(number, SocketErrorText(number)); }
[[noreturn]] void ThrowNumber(int number) { throw NumberError(number); }
[[noreturn]] void ThrowLast() { ThrowNumber(::WSAGetLastError()); }

// Once per process; never cleaned up, the program uses sockets until it exits.
void StartWinsock() {
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0) ThrowNumber(result);
}

enum class Ready { kYes, kFailed, kTimedOut };

// What select left of the sockets waited on.
struct Selected {
  fd_set readable, writable, failed;
};

// Waits until one of sockets is readable (or writable) or has failed (true, what select left
// in out), or until deadline (false). wake (or INVALID_SOCKET) turning readable abandons the
// wait. select, not WSAPoll: WSAPoll misses a failed connect on older Windows.
bool SelectUntil(const std::vector<SOCKET>& sockets, bool forWrite, SOCKET wake, Clock::time_point deadline,
                 Selected& out) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
    const long long us = std::clamp<long long>(left.count(), 0, 1000LL * 1000 * 1000 * 60);
    timeval tv{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
    FD_ZERO(&out.readable);
    FD_ZERO(&out.writable);
    FD_ZERO(&out.failed);
    for (const SOCKET s : sockets) {
      FD_SET(s, forWrite ? &out.writable : &out.readable);
      FD_SET(s, &out.failed);
    }
    if (wake != INVALID_SOCKET) FD_SET(wake, &out.readable);
    const int r = ::select(0, &out.readable, &out.writable, &out.failed, &tv);
    if (r == SOCKET_ERROR) ThrowLast();
    if (wake != INVALID_SOCKET && FD_ISSET(wake, &out.readable)) throw HttpError(Failure::kAbandoned);
    if (r > 0) return true;
    if (Clock::now() >= deadline) return false;
  }
}

Ready WaitReady(SOCKET s, bool forWrite, SOCKET wake, Clock::time_point deadline) {
  Selected selected;
  if (!SelectUntil({s}, forWrite, wake, deadline, selected)) return Ready::kTimedOut;
  return FD_ISSET(s, &selected.failed) ? Ready::kFailed : Ready::kYes;
}

SOCKET WakeOf(const std::shared_ptr<AbandonSignal>& abandon) {
  return abandon ? static_cast<SOCKET>(abandon->wakeHandle()) : INVALID_SOCKET;
}

// Non-blocking reads and writes after select, so that a wait can end on the abandon signal
// and at the end of a low-speed stretch. (Under Wine a reset that arrives before recv is
// called reads as an orderly close; Windows reports it.) A socket that failed is never used
// again: the client drops the connection on every error.
class WinSocket final : public Stream {
 public:
  WinSocket(SOCKET s, const ConnectOptions& options)
      : s_(s),
        timeout_(options.readTimeout),
        pace_(options.lowSpeedBytes, options.lowSpeedWindow),
        abandon_(options.abandon),
        wake_(WakeOf(abandon_)) {}
  ~WinSocket() override { ::closesocket(s_); }  // nothing to report: the socket is gone either way
  WinSocket(const WinSocket&) = delete;
  WinSocket& operator=(const WinSocket&) = delete;

  std::size_t read(char* data, std::size_t size) override {
    if (abandon_) abandon_->check();
    const auto start = Clock::now();
    if (start >= deadline_) throw HttpError(Failure::kReadTimeout);
    const auto silentUntil = std::min(start + timeout_, deadline_);
    for (;;) {
      const int n = ::recv(s_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
      if (n >= 0) {
        pace_.received(static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
      }
      const int err = ::WSAGetLastError();
      if (err != WSAEWOULDBLOCK) ThrowNumber(err);
      const auto now = Clock::now();
      if (now >= silentUntil) throw HttpError(Failure::kReadTimeout);
      WaitReady(s_, false, wake_, std::min(silentUntil, pace_.check(now)));
    }
  }

  void setDeadline(Clock::time_point until) override { deadline_ = until; }

  void write(std::string_view bytes) override {
    if (abandon_) abandon_->check();
    pace_.restart(Clock::now());
    while (!bytes.empty()) {
      const int n = ::send(s_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)), 0);
      if (n != SOCKET_ERROR) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (const int err = ::WSAGetLastError(); err != WSAEWOULDBLOCK) ThrowNumber(err);
      if (WaitReady(s_, true, wake_, Clock::now() + timeout_) == Ready::kTimedOut) ThrowNumber(WSAETIMEDOUT);
    }
  }

 private:
  SOCKET s_;
  std::chrono::milliseconds timeout_;
  Pace pace_;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::shared_ptr<AbandonSignal> abandon_;  // keeps wake_ open
  SOCKET wake_;
};

std::vector<Endpoint> Resolve(const std::string& name, std::uint16_t port, int flags) {
  StartWinsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // getaddrinfo gives the Winsock number itself (11001 for an unknown host).
  if (const int r = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); r != 0) ThrowNumber(r);
  std::vector<Endpoint> out;
  for (const addrinfo* a = found; a; a = a->ai_next)
    out.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                   std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
  ::freeaddrinfo(found);
  return out;
}

}  // namespace

// Winsock waits on sockets only: the wake is a connected pair of loopback sockets, the first
// waited on, the second written once.
void AbandonSignal::makeWake() {
  StartWinsock();
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) ThrowLast();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  SOCKET a = INVALID_SOCKET, b = INVALID_SOCKET;
  int err = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    err = ::WSAGetLastError();
  } else if ((a = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)) ==
                 INVALID_SOCKET ||
             ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = ::WSAGetLastError();
  } else if ((b = ::accept(listener, nullptr, nullptr)) == INVALID_SOCKET) {
    err = ::WSAGetLastError();
  }
  ::closesocket(listener);
  if (err != 0) {
    if (a != INVALID_SOCKET) ::closesocket(a);
    ThrowNumber(err);
  }
  wake_[0] = static_cast<std::uintptr_t>(b);
  wake_[1] = static_cast<std::uintptr_t>(a);
}

void AbandonSignal::signalWake() { ::send(static_cast<SOCKET>(wake_[1]), "x", 1, 0); }  // never read

void AbandonSignal::closeWake() {
  ::closesocket(static_cast<SOCKET>(wake_[0]));
  ::closesocket(static_cast<SOCKET>(wake_[1]));
}

std::vector<Endpoint> SystemResolve(const std::string& name, std::uint16_t port) {
  if (name.empty()) ThrowNumber(WSAHOST_NOT_FOUND);
  return Resolve(name, port, 0);
}

void StartSockets() { StartWinsock(); }

std::vector<Endpoint> ResolveNumeric(const std::string& name, std::uint16_t port) {
  return Resolve(name, port, AI_NUMERICHOST);
}

std::variant<Dial, SocketError> StartConnect(const Endpoint& e, const ConnectOptions& options) {
  // Not inherited by child processes, as SOCK_CLOEXEC on the POSIX side.
  const SOCKET s = ::WSASocketW(e.family, e.socktype, e.protocol, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return NumberError(::WSAGetLastError());
  // The stream closes s on every path.
  Dial dial{std::make_unique<WinSocket>(s, options), static_cast<std::uintptr_t>(s)};
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return NumberError(::WSAGetLastError());
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  const auto* address = reinterpret_cast<const sockaddr*>(e.address.data());
  dial.connected = ::connect(s, address, static_cast<int>(e.address.size())) == 0;
  if (!dial.connected) {
    if (const int err = ::WSAGetLastError(); err != WSAEWOULDBLOCK) return NumberError(err);
  }
  return dial;
}

// A connect that failed shows in the failed set (select's exceptfds), one that succeeded in
// the writable set.
std::optional<Answer> WaitForAnswer(const std::vector<std::uintptr_t>& sockets, Clock::time_point deadline,
                                    const ConnectOptions& options) {
  const std::vector<SOCKET> waited(sockets.begin(), sockets.end());
  Selected selected;
  if (!SelectUntil(waited, true, WakeOf(options.abandon), deadline, selected)) return std::nullopt;
  for (std::size_t i = 0; i < waited.size(); ++i) {
    const bool failed = FD_ISSET(waited[i], &selected.failed);
    if (!failed && !FD_ISSET(waited[i], &selected.writable)) continue;
    int err = 0;
    int len = sizeof err;
    ::getsockopt(waited[i], SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    if (failed || err != 0) return Answer{i, NumberError(err != 0 ? err : WSAECONNREFUSED)};
    return Answer{i, std::nullopt};
  }
  return std::nullopt;  // not reached: select named a socket
}

}  // namespace kelvaro::net
