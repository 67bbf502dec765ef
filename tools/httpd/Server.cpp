// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/httpd/Server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "text/Ascii.h"

namespace kelvaro::httpd {

namespace {

using Fd = Server::SocketHandle;

// The few socket calls that differ between POSIX and Winsock.
#ifdef _WIN32
constexpr int kShutWrite = SD_SEND;
constexpr int kShutBoth = SD_BOTH;

// WSAStartup runs once per process through the static initializer, which the language makes
// thread-safe. Its result is kept, so if it failed, every later Server construction throws with
// the same error code instead of trying again.
void StartSockets() {
  static const int started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) throw std::runtime_error("httpd: WSAStartup failed: " + std::to_string(started));
}
bool Interrupted() { return ::WSAGetLastError() == WSAEINTR; }
std::string LastErrorText() { return "Winsock error " + std::to_string(::WSAGetLastError()); }
int Poll(pollfd* p, unsigned long n, int timeout) { return ::WSAPoll(p, n, timeout); }
void CloseFd(Fd fd) { ::closesocket(fd); }
// Winsock takes int lengths, so a larger request is clamped. The shorter count does no harm:
// SendAll loops on partial writes, and serve appends whatever each read returns.
long Recv(Fd fd, char* data, std::size_t n) {
  return ::recv(fd, data, static_cast<int>(std::min<std::size_t>(n, INT_MAX)), 0);
}
long Send(Fd fd, const char* data, std::size_t n) {
  return ::send(fd, data, static_cast<int>(std::min<std::size_t>(n, INT_MAX)), 0);
}
Fd Accept(Fd listener) { return ::accept(listener, nullptr, nullptr); }
bool Valid(Fd fd) { return fd != INVALID_SOCKET; }

// Winsock cannot poll a pipe: the stop signal is a connected pair of loopback sockets.
bool MakeStopPair(Fd pair[2]) {
  // The listener binds loopback port 0, so the system picks a free port; getsockname then reads
  // that port back into addr for the connect below.
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  SOCKET a = INVALID_SOCKET, b = INVALID_SOCKET;
  if (ok) {
    a = ::socket(AF_INET, SOCK_STREAM, 0);
    ok = a != INVALID_SOCKET && ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  if (ok) {
    b = ::accept(listener, nullptr, nullptr);
    ok = b != INVALID_SOCKET;
  }
  ::closesocket(listener);
  // On failure only a needs closing: b is set in the last step, and once b is valid, ok stays
  // true.
  if (!ok) {
    if (a != INVALID_SOCKET) ::closesocket(a);
    return false;
  }
  pair[0] = b;  // polled
  pair[1] = a;  // written once
  return true;
}
// One byte is sent and never read, so the polled end stays readable for every later poll,
// whichever thread makes it.
void SignalStop(Fd fd) { ::send(fd, "x", 1, 0); }
#else
constexpr int kShutWrite = SHUT_WR;
constexpr int kShutBoth = SHUT_RDWR;

void StartSockets() {}
bool Interrupted() { return errno == EINTR; }
std::string LastErrorText() { return std::strerror(errno); }
int Poll(pollfd* p, nfds_t n, int timeout) { return ::poll(p, n, timeout); }
void CloseFd(Fd fd) { ::close(fd); }
long Recv(Fd fd, char* data, std::size_t n) { return ::recv(fd, data, n, 0); }
// With MSG_NOSIGNAL, a send to a peer that has gone fails with an error instead of raising
// SIGPIPE, which would end the process.
long Send(Fd fd, const char* data, std::size_t n) { return ::send(fd, data, n, MSG_NOSIGNAL); }
// SOCK_CLOEXEC keeps connection sockets from being inherited across exec.
Fd Accept(Fd listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
bool Valid(Fd fd) { return fd >= 0; }
// pair[0] is the read end, which is polled, and pair[1] is the write end: the same layout as the
// Windows pair.
bool MakeStopPair(Fd pair[2]) { return ::pipe(pair) == 0; }
void SignalStop(Fd fd) {
  const char b = 'x';
  (void)!::write(fd, &b, 1);
}
#endif

// A request head larger than this closes the connection: the server is for tests, not a
// public service, but a runaway client must not eat the test's memory.
constexpr std::size_t kMaxRequestHead = 1 << 20;

std::string Trim(std::string_view s) { return std::string(ascii::Trim(s)); }

// Each line gets CR LF. An empty list gives an empty string, so callers can append the result
// without checking.
std::string HeadLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

Request ParseHead(std::string raw) {
  Request r;
  std::size_t pos = 0;
  bool first = true;
  while (pos < raw.size()) {
    auto end = raw.find('\n', pos);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) {
      if (first) continue;  // tolerate stray empty lines before the request line
      break;
    }
    if (first) {
      first = false;
      auto sp1 = line.find(' ');
      auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
      r.method = line.substr(0, sp1);
      if (sp1 != std::string::npos)
        r.target = line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
      if (sp2 != std::string::npos) r.version = line.substr(sp2 + 1);
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) {
      r.headers.emplace_back(Trim(line), "");
    } else {
      r.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
  }
  r.raw = std::move(raw);
  return r;
}

// Partial writes advance the pointer and loop. An interrupted send is retried; any other failure
// returns false, so the caller drops the connection.
bool SendAll(Fd fd, const char* data, std::size_t n) {
  while (n > 0) {
    const long w = Send(fd, data, n);
    if (w < 0) {
      if (Interrupted()) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// A case-insensitive scan that returns the first match, so among duplicate headers the earliest
// wins. An absent header and an empty one both give "".
std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (ascii::EqualNoCase(k, name)) return v;
  return {};
}

// Content-Type comes first, then the extra headers in the caller's order; Status appends
// Content-Length. An empty contentType leaves the Content-Type header out.
Reply Ok(std::string body, std::string contentType, std::vector<std::string> extraHeaders) {
  std::vector<std::string> lines;
  if (!contentType.empty()) lines.push_back("Content-Type: " + contentType);
  for (auto& h : extraHeaders) lines.push_back(std::move(h));
  return Status("HTTP/1.1 200 OK", std::move(body), std::move(lines));
}

// The body is framed with lowercase hex sizes and no Content-Length. A 10-byte body with chunkSize
// 4 gives chunks of 4, 4 and 2 bytes, each written as size CR LF, data, CR LF, then the terminator
// 0 CR LF CR LF.
Reply Chunked(std::string body, std::size_t chunkSize, std::string contentType,
              std::vector<std::string> extraHeaders) {
  std::string out = "HTTP/1.1 200 OK\r\n";
  if (!contentType.empty()) out += "Content-Type: " + contentType + "\r\n";
  out += HeadLines(extraHeaders);
  out += "Transfer-Encoding: chunked\r\n\r\n";
  // 0 means one chunk holding the whole body. For an empty body the 1 only keeps the step
  // non-zero: the loop writes no chunk, and only the terminator follows.
  if (chunkSize == 0) chunkSize = body.size() ? body.size() : 1;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += chunkSize) {
    const std::size_t n = std::min(chunkSize, body.size() - at);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size;
    out.append(body, at, n);
    out += "\r\n";
  }
  out += "0\r\n\r\n";
  Reply r;
  r.bytes = std::move(out);
  return r;
}

// Content-Length is always written after the extra headers, as 0 for an empty body.
Reply Status(std::string statusLine, std::string body, std::vector<std::string> extraHeaders) {
  std::string out;
  out.reserve(statusLine.size() + body.size() + 256);
  out += statusLine + "\r\n";
  out += HeadLines(extraHeaders);
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  Reply r;
  r.bytes = std::move(out);
  return r;
}

// Location is inserted ahead of the extra headers. A code not in the list still gets a status
// line, with the reason "Redirect": 399 gives "HTTP/1.1 399 Redirect".
Reply Redirect(int code, std::string location, std::vector<std::string> extraHeaders) {
  const char* reason = code == 301 ? "Moved Permanently"
                       : code == 302 ? "Found"
                       : code == 303 ? "See Other"
                       : code == 307 ? "Temporary Redirect"
                       : code == 308 ? "Permanent Redirect"
                                     : "Redirect";
  extraHeaders.insert(extraHeaders.begin(), "Location: " + location);
  return Status("HTTP/1.1 " + std::to_string(code) + " " + reason, {}, std::move(extraHeaders));
}

Reply Raw(std::string bytes, bool close) {
  Reply r;
  r.bytes = std::move(bytes);
  r.close = close;
  return r;
}

Reply Trickle(Reply reply, std::size_t piece, std::chrono::milliseconds pause) {
  reply.writePiece = piece;
  reply.pieceDelay = pause;
  return reply;
}

// holdAfter lands just past CR LF CR LF, so the empty line is sent too. With no such sequence, the
// whole reply is written before holding; a head that ends in bare LF LF is not found here.
Reply HeadThenHold(Reply reply) {
  const auto end = reply.bytes.find("\r\n\r\n");
  reply.holdAfter = end == std::string::npos ? reply.bytes.size() : end + 4;
  return reply;
}

// Held by pointer, so push and serve can copy script_ under the server's mutex, then hold only the
// script's own mutex while adding or taking a reply.
struct Script {
  std::mutex mutex;
  std::deque<Reply> replies;
};

// done is set by the worker's own thread as its last step and read by the accept loop, which joins
// and frees finished workers.
struct Server::Worker {
  std::thread thread;
  std::atomic<bool> done{false};
};

// Delegating leaves handler_ empty; serve checks script_ before the handler, so the script answers
// every request.
Server::Server(std::vector<Reply> script, std::uint16_t port)
    : Server(Handler{}, port) {
  // No request can arrive before this returns: nobody knows the port yet.
  auto s = std::make_shared<Script>();
  for (auto& r : script) s->replies.push_back(std::move(r));
  std::lock_guard lock(mutex_);
  script_ = s;
}

// The stop pair is made before the listening socket, so every failure path below can close it.
Server::Server(Handler handler, std::uint16_t port) : handler_(std::move(handler)) {
  StartSockets();
  if (!MakeStopPair(stopPipe_)) throw std::runtime_error("httpd: stop signal failed: " + LastErrorText());
#ifdef _WIN32
  // No SO_REUSEADDR here: on Windows it would let another socket take the port.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
#else
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // SO_REUSEADDR lets a fixed port be bound again while an earlier connection on it is still in
  // TIME_WAIT. A failure here is ignored.
  if (Valid(listenFd_)) ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  if (!Valid(listenFd_)) {
    const std::string why = LastErrorText();
    CloseFd(stopPipe_[0]);
    CloseFd(stopPipe_[1]);
    throw std::runtime_error("httpd: socket failed: " + why);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose; getsockname below reads the chosen port into port_.
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never any other interface
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    const std::string why = LastErrorText();
    CloseFd(listenFd_);
    CloseFd(stopPipe_[0]);
    CloseFd(stopPipe_[1]);
    throw std::runtime_error("httpd: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The accept thread starts last, after port_ is set and after every step that can throw, so no
  // failure path has a thread to stop.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order matters. First the stop signal, then joining the accept thread so workers_ stops
// growing, then shutting down open sockets to wake blocked workers, then joining the workers. The
// stop pair is closed only after every thread that polls it has ended.
Server::~Server() {
  SignalStop(stopPipe_[1]);  // stays readable: every wait sees the stop
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    // Workers close their own sockets under this mutex and remove them from openFds_, so only
    // sockets still open are shut down here, never a handle already closed.
    std::lock_guard lock(mutex_);
    for (Fd fd : openFds_) ::shutdown(fd, kShutBoth);  // wakes workers blocked in send/recv
  }
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
  CloseFd(listenFd_);
  CloseFd(stopPipe_[0]);
  CloseFd(stopPipe_[1]);
}

std::string Server::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<Request> Server::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// script_ is copied under mutex_ first, so only the script's mutex is held while appending. On a
// handler server this throws logic_error.
void Server::push(Reply reply) {
  std::shared_ptr<Script> s;
  {
    std::lock_guard lock(mutex_);
    s = script_;
  }
  if (!s) throw std::logic_error("httpd: push on a server that is not scripted");
  std::lock_guard lock(s->mutex);
  s->replies.push_back(std::move(reply));
}

// Returns true only when the stop signal is readable. A timeout or a poll error gives false, and
// the caller carries on.
bool Server::waitStop(std::chrono::milliseconds span) {
  pollfd p{stopPipe_[0], POLLIN, 0};
  const int r = Poll(&p, 1, static_cast<int>(span.count()));
  return r > 0;
}

// The stop signal is checked before accepting, so no pending connection is taken once stopping;
// any event on it, an error included, ends the loop. A failed accept is skipped and the loop waits
// again.
void Server::acceptLoop() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (Poll(p, 2, -1) < 0) {
      if (Interrupted()) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const Fd fd = Accept(listenFd_);
    if (!Valid(fd)) continue;
    // TCP_NODELAY turns off Nagle's algorithm, so the small pieces of trickled or chunked replies
    // leave as they are written.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Numbers start at 1, so each connection gets its own number, which becomes
    // Request::connection.
    const int number = ++connections_;
    std::lock_guard lock(mutex_);
    // Reap finished workers so a long-running demo site does not collect threads.
    for (auto it = workers_.begin(); it != workers_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    // The socket is registered before its worker starts, so the destructor can shut it down from
    // the first moment.
    openFds_.insert(fd);
    auto w = std::make_unique<Worker>();
    // raw stays valid for the thread's whole life: the Worker sits in a list node that is erased
    // only after done is set and the thread is joined.
    Worker* raw = w.get();
    w->thread = std::thread([this, fd, number, raw] {
      serve(fd, number);
      {
        std::lock_guard l(mutex_);
        openFds_.erase(fd);
        CloseFd(fd);
      }
      raw->done = true;
    });
    workers_.push_back(std::move(w));
  }
}

// Serves requests one after another on a keep-alive connection. buffer carries any bytes that
// follow a head, such as a pipelined request, into the next round.
void Server::serve(Fd fd, int number) {
  std::string buffer;
  char chunk[16384];
  for (;;) {
    // Read one request head.
    std::size_t headEnd;
    for (;;) {
      // The head ends at whichever comes first, CR LF CR LF or LF LF. For "GET / HTTP/1.1\n\n", lf
      // is 14 and headEnd becomes 16, covering both newlines.
      headEnd = buffer.find("\r\n\r\n");
      std::size_t endLen = 4;
      const auto lf = buffer.find("\n\n");
      if (lf != std::string::npos && (headEnd == std::string::npos || lf < headEnd)) {
        headEnd = lf;
        endLen = 2;
      }
      if (headEnd != std::string::npos) {
        headEnd += endLen;
        break;
      }
      // This size check runs only while no head end has been found, so a head already complete in
      // the buffer is served whatever its size.
      if (buffer.size() > kMaxRequestHead) return;
      pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (Poll(p, 2, -1) < 0) {
        if (Interrupted()) continue;
        return;
      }
      if (p[1].revents) return;
      const long n = Recv(fd, chunk, sizeof chunk);
      if (n < 0 && Interrupted()) continue;
      // Zero means the peer closed, and a negative result other than an interruption is an error;
      // either one ends the connection.
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    Request req = ParseHead(buffer.substr(0, headEnd));
    buffer.erase(0, headEnd);
    req.connection = number;
    req.received = std::chrono::steady_clock::now();
    // A request body (none expected from our client) is skipped by its Content-Length.
    if (const auto cl = req.header("Content-Length"); !cl.empty()) {
      // A value that does not parse counts as 0, so nothing is skipped. Bytes past the body stay
      // in buffer for the next request.
      const std::size_t want = ascii::ParseUnsigned<std::size_t>(cl).value_or(0);
      while (buffer.size() < want) {
        const long n = Recv(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      buffer.erase(0, want);
    }
    {
      std::lock_guard lock(mutex_);
      // The request is logged before its reply is chosen, so requests() lists it even when the
      // handler throws or the reply is held.
      log_.push_back(req);
    }

    Reply reply;
    try {
      std::shared_ptr<Script> s;
      {
        std::lock_guard lock(mutex_);
        s = script_;
      }
      // A script wins over the handler. An exhausted script or a throwing handler gives a 500 that
      // closes the connection; a missing handler gives a 500 that keeps it open.
      if (s) {
        std::lock_guard lock(s->mutex);
        if (s->replies.empty()) {
          reply = Status("HTTP/1.1 500 Script Exhausted", "no scripted reply left");
          reply.close = true;
        } else {
          reply = std::move(s->replies.front());
          s->replies.pop_front();
        }
      } else if (handler_) {
        reply = handler_(req);
      } else {
        reply = Status("HTTP/1.1 500 No Handler");
      }
    } catch (const std::exception& e) {
      reply = Status("HTTP/1.1 500 Internal Server Error", e.what());
      reply.close = true;
    }

    // A stop during the delay ends the connection without writing anything.
    if (reply.delay.count() > 0 && waitStop(reply.delay)) return;
    // silent is a hold after zero bytes, so nothing is sent before the hold begins.
    if (reply.silent) reply.holdAfter = 0;
    const bool hold = reply.holdAfter != std::string::npos;
    if (hold && !SendAll(fd, reply.bytes.data(), std::min(reply.holdAfter, reply.bytes.size()))) return;
    // The hold loop exits only by returning, so a held reply never reaches the writes below.
    // Whatever the peer sends meanwhile is read and thrown away.
    if (hold) {
      // Hold the connection open and say nothing until the peer leaves or we stop.
      for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (Poll(p, 2, -1) < 0 && !Interrupted()) return;
        if (p[1].revents) return;
        if (p[0].revents) {
          const long n = Recv(fd, chunk, sizeof chunk);
          if (n <= 0 && !(n < 0 && Interrupted())) return;
        }
      }
    }
    std::string_view out = reply.bytes;
    // cutAfter's default, npos, is never below the size, so only an explicit cut shortens the
    // reply.
    const bool cut = reply.cutAfter < out.size();
    if (cut) out = out.substr(0, reply.cutAfter);
    // With writePiece 0 the whole reply is one piece. A 10-byte reply in pieces of 4 goes out at
    // offsets 0, 4 and 8, with a pause before the second and the third. An empty reply writes
    // nothing.
    const std::size_t piece = reply.writePiece ? reply.writePiece : out.size();
    for (std::size_t at = 0; at < out.size(); at += piece) {
      if (at > 0 && reply.pieceDelay.count() > 0 && waitStop(reply.pieceDelay)) return;
      if (!SendAll(fd, out.data() + at, std::min(piece, out.size() - at))) return;
    }
    // Returning lets the worker close the socket with the zero linger in place, and that close
    // sends the reset.
    if (reply.reset) {
      linger l{1, 0};  // closing with a zero linger sends RST
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
      return;
    }
    // Shutting down the write side ends the stream for the peer. Each drain wait lasts at most 5
    // seconds, and returning closes the socket. A reply with neither close nor cut loops back for
    // the next request.
    if (cut || reply.close) {
      ::shutdown(fd, kShutWrite);
      // Let the peer read everything before the socket goes: drain until it closes.
      for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (Poll(p, 2, 5000) <= 0) return;
        if (p[1].revents) return;
        const long n = Recv(fd, chunk, sizeof chunk);
        if (n <= 0) return;
      }
    }
  }
}

}  // namespace kelvaro::httpd
