// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one seam to the operating system's sockets. Connect.cpp holds what both platforms share:
// ConnectTcp (the look-up, then the addresses, each with its share of the deadline), the
// abandon signal, the look-up on a thread of its own, the low-speed bound. SocketPosix.cpp, or
// SocketWin.cpp on Windows, holds only the system calls: those of SocketSystem.h (start-up,
// numeric resolve, one address's connect started and waited on, its stream), SystemResolve
// and the wake handle of AbandonSignal. SocketErrors.cpp holds the texts for both.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/Limits.h"
#include "net/Stream.h"

namespace kelvaro::net {

// Raised once, from any thread, to end every wait of one fetch of a client (the look-up, the
// connect, each send and recv) with kAbandoned; it stays raised, so the client's next fetch
// gets a fresh one.
class AbandonSignal {
 public:
  AbandonSignal() = default;
  ~AbandonSignal();
  AbandonSignal(const AbandonSignal&) = delete;
  AbandonSignal& operator=(const AbandonSignal&) = delete;

  void raise();
  bool raised() const { return raised_.load(); }
  // Throws HttpError(kAbandoned) once raised.
  void check() const;

  // A handle that turns readable once raised: a pipe's read end on POSIX, one of a connected
  // pair of loopback sockets on Windows (Winsock waits on sockets only). Made on first use;
  // throws SocketError when it cannot be.
  std::uintptr_t wakeHandle();

  // Waits until done() holds, the signal is raised, or deadline passes; done() is read under
  // the signal's lock. Returns done().
  bool waitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);
  // Makes change under that lock, then wakes every waitUntil.
  void notify(const std::function<void()>& change);

 private:
  // Platform parts: make the handle, make it readable, close it.
  void makeWake();
  void signalWake();
  void closeWake();

  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool wakeMade_ = false;
  std::uintptr_t wake_[2] = {0, 0};  // [0] waited on, [1] written once
};

// One address to connect to, as the system's look-up gives it.
struct Endpoint {
  int family = 0, socktype = 0, protocol = 0;
  std::string address;  // the socket address's bytes
};

// Host name (or a dotted or IPv6 address without brackets) and port to the addresses to try,
// in order; throws SocketError. Runs on a thread of its own, so it may block as long as it
// likes; it may outlive the fetch and the client, so it holds only what it owns.
using Resolver = std::function<std::vector<Endpoint>(const std::string& name, std::uint16_t port)>;

// The system's look-up (getaddrinfo).
std::vector<Endpoint> SystemResolve(const std::string& name, std::uint16_t port);

struct Lookup;  // one look-up's thread and its waiters share it (Connect.cpp)

// The look-up a client started last, shared by its fetches. A look-up cannot be called off:
// when its fetch ends first (timed out or stopped), it runs on until the resolver answers. A
// later fetch that finds it still running waits on it (taking its answer when it is for the
// same name and port) instead of starting another, so however many fetches give up on a
// resolver that hangs, at most one look-up thread per client runs, none for longer than the
// resolver itself takes.
struct LookupSlot {
  std::mutex mutex;
  std::shared_ptr<Lookup> last;
};

struct ConnectOptions {
  std::chrono::milliseconds connectTimeout = limits::kConnectTimeout;  // the look-up and the connect together
  std::chrono::milliseconds readTimeout = limits::kReadTimeout;        // silence in one read or write
  // Each stretch of lowSpeedWindow from the request on must bring lowSpeedBytes, or the read
  // fails as timed out (a window of 0: no such bound).
  std::uint64_t lowSpeedBytes = limits::kLowSpeedBytes;
  std::chrono::milliseconds lowSpeedWindow = limits::kLowSpeedWindow;
  std::shared_ptr<AbandonSignal> abandon;  // none: nothing abandons the connection
  Resolver resolve;                        // none: SystemResolve
  std::shared_ptr<LookupSlot> lookups;     // none: each look-up on a thread of its own
};

// Resolves host (a name, a dotted address or a bracketed IPv6 address) and connects to it,
// giving up when the look-up and the connect together pass connectTimeout. Each address but
// the last has half of the time left when it starts; then the next starts beside it, and the
// first to connect is taken. The stream's
// reads and writes give up after readTimeout of silence, or when the low-speed bound is not
// met, or at the stream's deadline; a write starts a new low-speed stretch, as a new request
// does. Throws SocketError, HttpError(kAbandoned) once the signal is raised.
std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port, const ConnectOptions& options);

// The look-up on a detached thread that holds only shared state, waited for until deadline
// or the signal (which may be null). With a slot, a look-up still running from an earlier
// fetch is waited on first, and no second thread starts while it runs. Throws SocketError
// 10060 when the deadline passes first.
std::vector<Endpoint> ResolveWithin(const Resolver& resolve, const std::string& name, std::uint16_t port,
                                    std::chrono::steady_clock::time_point deadline,
                                    const std::shared_ptr<AbandonSignal>& abandon,
                                    const std::shared_ptr<LookupSlot>& slot);

// The Windows text for a socket error number ("Connection refused." for 10061); the
// implementation of the seam maps its own error codes to these numbers.
std::string SocketErrorText(int number);

// The low-speed bound of one connection: bytes counted per stretch, checked whenever a read
// has to wait.
class Pace {
 public:
  Pace(std::uint64_t bytes, std::chrono::milliseconds window);
  void restart(std::chrono::steady_clock::time_point now);  // a new request
  void received(std::size_t n) { got_ += n; }
  // Throws HttpError(kReadTimeout) when a finished stretch fell short; else when the current
  // stretch ends (time_point::max() without a bound).
  std::chrono::steady_clock::time_point check(std::chrono::steady_clock::time_point now);

 private:
  std::uint64_t bytes_;
  std::chrono::milliseconds window_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t got_ = 0;
};

}  // namespace kelvaro::net
