// POSIX sockets behind the Stream seam.
#include "net/SocketPosix.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/HttpError.h"
#include "net/Socket.h"

namespace kelvaro::net {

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

int SocketNumberForLookup(int gaiError) {
  switch (gaiError) {
    case EAI_MEMORY: return 10055;
    case EAI_FAMILY: return 10047;
    default: return 11001;  // every failed lookup reads as "Host not found."
  }
}

namespace {

[[noreturn]] void ThrowErrno(int err) {
  const int number = SocketNumberForErrno(err);
  if (number == 0) throw SocketError(err, std::strerror(err));
  throw SocketError(number, SocketErrorText(number));
}

[[noreturn]] void ThrowNumber(int number) { throw SocketError(number, SocketErrorText(number)); }

int PollOne(int fd, short events, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ThrowErrno(errno);
    return r;
  }
}

class PosixSocket final : public Stream {
 public:
  PosixSocket(int fd, std::chrono::milliseconds readTimeout) : fd_(fd), timeout_(readTimeout) {}
  ~PosixSocket() override { ::close(fd_); }
  PosixSocket(const PosixSocket&) = delete;
  PosixSocket& operator=(const PosixSocket&) = delete;

  std::size_t read(char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::recv(fd_, data, size, 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowErrno(errno);
      if (PollOne(fd_, POLLIN, timeout_) == 0) throw HttpError(Failure::kReadTimeout);
    }
  }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowErrno(errno);
      if (PollOne(fd_, POLLOUT, timeout_) == 0) ThrowNumber(10060);
    }
  }

 private:
  int fd_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   std::chrono::milliseconds connectTimeout,
                                   std::chrono::milliseconds readTimeout) {
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (name.empty()) ThrowNumber(11001);
  if (const int r = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); r != 0) {
    if (r == EAI_SYSTEM) ThrowErrno(errno);
    ThrowNumber(SocketNumberForLookup(r));
  }
  struct Free {
    addrinfo* a;
    ~Free() { ::freeaddrinfo(a); }
  } freeLater{found};

  const auto deadline = std::chrono::steady_clock::now() + connectTimeout;
  int lastError = ECONNREFUSED;
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    auto socket = std::make_unique<PosixSocket>(fd, readTimeout);  // closes fd on every path
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return socket;
    if (errno != EINPROGRESS) {
      lastError = errno;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || PollOne(fd, POLLOUT, left) == 0) {
      lastError = ETIMEDOUT;
      break;  // the time is used up for every address
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return socket;
    lastError = err;
  }
  ThrowErrno(lastError);
}

}  // namespace kelvaro::net
