// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small HTTP server on 127.0.0.1 for tests and the offline demo site (POSIX sockets or
// Winsock).
// The handler decides the exact bytes of every reply, so tests can send anything a
// hostile or broken server might: bad framing, cut connections, silence, delays.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kelvaro::httpd {

struct Request {
  std::string raw;             // the request head exactly as received, through the empty line
  std::string method, target;  // from the request line
  std::string version;         // e.g. "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(std::string_view name) const;  // case-insensitive, "" when absent
  int connection = 0;          // 1-based number of the TCP connection it came on
  std::chrono::steady_clock::time_point received;
};

struct Reply {
  std::string bytes;                   // written to the socket verbatim
  bool close = false;                  // close the connection after writing
  std::chrono::milliseconds delay{0};  // wait before writing
  bool silent = false;                 // write nothing, keep the connection open until the peer goes
  // Write only this many bytes (the head, say), then hold the connection open, saying
  // nothing more, until the peer goes.
  std::size_t holdAfter = std::string::npos;
  std::size_t writePiece = 0;          // > 0: write in pieces of this many bytes (0 = one write)
  std::chrono::milliseconds pieceDelay{0};  // pause between pieces
  std::size_t cutAfter = std::string::npos;  // write only this many bytes, then close
  bool reset = false;                  // close with a TCP reset instead of a normal close
};

// Reply helpers. Each header in extraHeaders is a whole line without CR LF ("Name: value").
Reply Ok(std::string body, std::string contentType = "text/html; charset=utf-8",
         std::vector<std::string> extraHeaders = {});
// Chunked transfer coding with chunks of at most chunkSize bytes (0 = one chunk).
Reply Chunked(std::string body, std::size_t chunkSize = 0,
              std::string contentType = "text/html; charset=utf-8",
              std::vector<std::string> extraHeaders = {});
// A reply with any status line ("HTTP/1.1 404 Not Found"), headers and a Content-Length body.
Reply Status(std::string statusLine, std::string body = {},
             std::vector<std::string> extraHeaders = {});
// A redirect: status line for code, Location header, empty body.
Reply Redirect(int code, std::string location, std::vector<std::string> extraHeaders = {});
// Raw bytes, nothing added.
Reply Raw(std::string bytes, bool close = false);
// The reply written piece bytes at a time with pause between the pieces: a server that trickles.
Reply Trickle(Reply reply, std::size_t piece, std::chrono::milliseconds pause);
// The reply's head (through its empty line), then nothing more while the peer stays.
Reply HeadThenHold(Reply reply);

class Server {
 public:
#ifdef _WIN32
  using SocketHandle = std::uintptr_t;  // Winsock's SOCKET
#else
  using SocketHandle = int;
#endif
  using Handler = std::function<Reply(const Request&)>;
  explicit Server(Handler handler, std::uint16_t port = 0);
  // Scripted: hands out the replies in order, one per request, whatever the request;
  // once they are used up every request gets "500 Script Exhausted".
  explicit Server(std::vector<Reply> script, std::uint16_t port = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base() const;                  // "http://127.0.0.1:<port>"
  std::vector<Request> requests() const;     // every request so far, in order of arrival
  int connections() const { return connections_.load(); }  // TCP connections accepted so far
  // Appends replies to the script (only for a scripted server).
  void push(Reply reply);

 private:
  struct Worker;
  void acceptLoop();
  void serve(SocketHandle fd, int number);
  bool waitStop(std::chrono::milliseconds span);  // true when stopping

  Handler handler_;
  SocketHandle listenFd_ = static_cast<SocketHandle>(-1);
  // Stays readable once stopping: a pipe, or a connected loopback pair where there are no
  // pipes to poll (Windows).
  SocketHandle stopPipe_[2] = {static_cast<SocketHandle>(-1), static_cast<SocketHandle>(-1)};
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<Request> log_;
  std::set<SocketHandle> openFds_;
  std::list<std::unique_ptr<Worker>> workers_;
  std::shared_ptr<struct Script> script_;
};

}  // namespace kelvaro::httpd
