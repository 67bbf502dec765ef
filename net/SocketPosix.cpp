// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX sockets behind the Stream seam: the system calls of SocketSystem.h.
#include "net/SocketPosix.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/HttpError.h"
#include "net/Socket.h"
#include "net/SocketSystem.h"

namespace kelvaro::net {

// Maps errno to the Winsock number whose text the user sees, so both platforms report alike. For
// example, ECONNREFUSED gives 10061, "Connection refused.". A result of 0 means no match, and
// ErrnoError then keeps the raw errno with strerror's text.
int SocketNumberForErrno(int err) {
  switch (err) {
    case EINTR: return 10004;
    case EACCES:
    case EPERM: return 10013;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return 10054;  // writing to a connection the peer has reset
    case ENOBUFS:
    case ENOMEM: return 10055;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 0;
  }
}

// Takes a getaddrinfo EAI_ code. EAI_SYSTEM never arrives here, because Resolve reports it through
// errno instead.
int SocketNumberForLookup(int gaiError) {
  switch (gaiError) {
    case EAI_MEMORY: return 10055;
    case EAI_FAMILY: return 10047;
    default: return 11001;  // every failed lookup reads as "Host not found."
  }
}

namespace {

using Clock = std::chrono::steady_clock;

// Mapped numbers take the shared table's text. Unmapped ones keep their own value as the number.
SocketError ErrnoError(int err) {
  const int number = SocketNumberForErrno(err);
  if (number == 0) return SocketError(err, std::strerror(err));
  return SocketError(number, SocketErrorText(number));
}

[[noreturn]] void ThrowErrno(int err) { throw ErrnoError(err); }

[[noreturn]] void ThrowNumber(int number) { throw SocketError(number, SocketErrorText(number)); }

// Polls until one of p is ready (true) or deadline passes (false).
bool PollUntil(pollfd* p, nfds_t n, Clock::time_point deadline) {
  // Loops because poll can return 0 a little before the deadline or be interrupted. Only a timeout
  // seen at or after the deadline returns false.
  for (;;) {
    const auto now = Clock::now();
    int ms = 0;
    // A max deadline waits without limit (-1). A deadline already passed leaves ms at 0, so poll
    // checks readiness once and the loop then returns false.
    if (deadline == Clock::time_point::max()) {
      ms = -1;
    } else if (deadline > now) {
      // Rounded up, so a wait never ends just before its deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      // Clamped to INT_MAX milliseconds, about 24.8 days. A longer wait simply polls again.
      ms = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
    }
    const int r = ::poll(p, n, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ThrowErrno(errno);
    if (r > 0) return true;
    if (Clock::now() >= deadline) return false;
  }
}

// Waits until fd is ready for events or deadline passes (false); wake (or -1) turning
// readable abandons the wait.
bool WaitReady(int fd, short events, int wake, Clock::time_point deadline) {
  // When wake is -1, only the first entry is passed to poll.
  pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  const bool ready = PollUntil(p, wake >= 0 ? 2 : 1, deadline);
  // Checked even when the socket was also ready, so a raised signal wins over pending data.
  if (wake >= 0 && p[1].revents) throw HttpError(Failure::kAbandoned);
  return ready;
}

// wakeHandle makes the pipe on first use and may throw SocketError.
int WakeOf(const std::shared_ptr<AbandonSignal>& abandon) {
  return abandon ? static_cast<int>(abandon->wakeHandle()) : -1;
}

class PosixSocket final : public Stream {
 public:
  // wake_ is initialized from abandon_, which is declared before it and so is already set.
  PosixSocket(int fd, const ConnectOptions& options)
      : fd_(fd),
        timeout_(options.readTimeout),
        pace_(options.lowSpeedBytes, options.lowSpeedWindow),
        abandon_(options.abandon),
        wake_(WakeOf(abandon_)) {}
  ~PosixSocket() override { ::close(fd_); }
  PosixSocket(const PosixSocket&) = delete;
  PosixSocket& operator=(const PosixSocket&) = delete;

  // Each call may stay silent until readTimeout after its start, cut short by the stream deadline.
  // For example, a 30 s timeout with a deadline 10 s away waits at most 10 s. A return of 0 means
  // the peer closed.
  std::size_t read(char* data, std::size_t size) override {
    if (abandon_) abandon_->check();
    const auto start = Clock::now();
    // A deadline already passed fails before recv, even if bytes are waiting in the kernel.
    if (start >= deadline_) throw HttpError(Failure::kReadTimeout);
    const auto silentUntil = std::min(start + timeout_, deadline_);
    for (;;) {
      const ssize_t n = ::recv(fd_, data, size, 0);
      if (n >= 0) {
        pace_.received(static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowErrno(errno);
      const auto now = Clock::now();
      if (now >= silentUntil) throw HttpError(Failure::kReadTimeout);
      // The wait may also end at the close of the current low-speed stretch, where pace_.check
      // throws on the next pass if that stretch fell short. A false result is not checked here;
      // the loop retries recv and then tests silentUntil.
      WaitReady(fd_, POLLIN, wake_, std::min(silentUntil, pace_.check(now)));
    }
  }

  void setDeadline(Clock::time_point until) override { deadline_ = until; }

  void write(std::string_view bytes) override {
    if (abandon_) abandon_->check();
    // Every write starts a new low-speed stretch, so idle time between requests never counts
    // against the bound.
    pace_.restart(Clock::now());
    while (!bytes.empty()) {
      // With MSG_NOSIGNAL, a reset peer yields EPIPE (10054) instead of SIGPIPE ending the
      // process.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowErrno(errno);
      // Each send wait gets readTimeout on its own; deadline_ and the low-speed bound do not
      // apply. A stall is reported as SocketError 10060, not kReadTimeout.
      if (!WaitReady(fd_, POLLOUT, wake_, Clock::now() + timeout_)) ThrowNumber(10060);
    }
  }

 private:
  int fd_;
  std::chrono::milliseconds timeout_;
  Pace pace_;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::shared_ptr<AbandonSignal> abandon_;  // keeps wake_ open
  int wake_;
};

// Copies each addrinfo's raw sockaddr bytes into an Endpoint, in the order getaddrinfo lists them,
// then frees the list.
std::vector<Endpoint> Resolve(const std::string& name, std::uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int r = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); r != 0) {
    if (r == EAI_SYSTEM) ThrowErrno(errno);
    ThrowNumber(SocketNumberForLookup(r));
  }
  std::vector<Endpoint> out;
  for (const addrinfo* a = found; a; a = a->ai_next)
    out.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                   std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
  ::freeaddrinfo(found);
  return out;
}

}  // namespace

void AbandonSignal::makeWake() {
  int fds[2];
  // O_NONBLOCK keeps signalWake's write from blocking. O_CLOEXEC keeps both ends out of child
  // processes.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) ThrowErrno(errno);
  wake_[0] = static_cast<std::uintptr_t>(fds[0]);
  wake_[1] = static_cast<std::uintptr_t>(fds[1]);
}

void AbandonSignal::signalWake() {
  const char b = 'x';
  (void)!::write(static_cast<int>(wake_[1]), &b, 1);  // never read: it stays readable
}

void AbandonSignal::closeWake() {
  ::close(static_cast<int>(wake_[0]));
  ::close(static_cast<int>(wake_[1]));
}

std::vector<Endpoint> SystemResolve(const std::string& name, std::uint16_t port) {
  // An empty name fails as "Host not found." without calling getaddrinfo.
  if (name.empty()) ThrowNumber(11001);
  return Resolve(name, port, 0);
}

void StartSockets() {}  // nothing to start: POSIX sockets are ready in every process

std::vector<Endpoint> ResolveNumeric(const std::string& name, std::uint16_t port) {
  return Resolve(name, port, AI_NUMERICHOST);
}

std::variant<Dial, SocketError> StartConnect(const Endpoint& e, const ConnectOptions& options) {
  // Non-blocking, so connect returns EINPROGRESS and the wait happens in WaitForAnswer, where the
  // deadline and abandon signal apply.
  const int fd = ::socket(e.family, e.socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, e.protocol);
  if (fd < 0) return ErrnoError(errno);
  // The stream closes fd on every path.
  Dial dial{std::make_unique<PosixSocket>(fd, options), static_cast<std::uintptr_t>(fd)};
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const auto* address = reinterpret_cast<const sockaddr*>(e.address.data());
  // On loopback, connect may finish at once. Otherwise EINPROGRESS leaves the outcome to
  // WaitForAnswer.
  dial.connected = ::connect(fd, address, static_cast<socklen_t>(e.address.size())) == 0;
  if (!dial.connected && errno != EINPROGRESS) return ErrnoError(errno);
  return dial;
}

std::optional<Answer> WaitForAnswer(const std::vector<std::uintptr_t>& sockets, Clock::time_point deadline,
                                    const ConnectOptions& options) {
  const int wake = WakeOf(options.abandon);
  std::vector<pollfd> p;
  // One entry per socket in the same order, with the wake last, so p[i] matches sockets[i] and
  // p.back() is the wake.
  for (const std::uintptr_t s : sockets) p.push_back({static_cast<int>(s), POLLOUT, 0});
  if (wake >= 0) p.push_back({wake, POLLIN, 0});
  const bool ready = PollUntil(p.data(), p.size(), deadline);
  if (wake >= 0 && p.back().revents) throw HttpError(Failure::kAbandoned);
  if (!ready) return std::nullopt;
  // POLLOUT marks a finished connect whether it worked or not, and SO_ERROR tells which. Only the
  // first ready socket in list order is answered; others are seen on a later call.
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    if (!p[i].revents) continue;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(p[i].fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return Answer{i, std::nullopt};
    return Answer{i, ErrnoError(err)};
  }
  return std::nullopt;  // not reached: poll named a ready socket
}

}  // namespace kelvaro::net
