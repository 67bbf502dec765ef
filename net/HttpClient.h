// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's HTTP client: HTTP/1.1 GET over plain TCP. One connection and one cookie store
// per client, kept as long as the client lives. Get blocks its caller; where the waiting is
// done is the runner's choice, and a stop ends one fetch from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "net/HttpError.h"
#include "net/Limits.h"
#include "net/Socket.h"
#include "net/Stream.h"
#include "text/Text.h"
#include "text/TextFeed.h"

namespace kelvaro::net {

class HttpClient {
 public:
  HttpClient();
  // Only once no Get runs: a runner must have waited for its work before Get returns.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool HandleRedirects = false;
  int RedirectMaximum = 15;  // the redirect that would be this many in one fetch fails instead
  bool AllowCookies = true;
  std::chrono::milliseconds ConnectTimeout = limits::kConnectTimeout;  // the look-up counts inside
  // Each silence in a read or write, and the whole response head from the request on.
  std::chrono::milliseconds ReadTimeout = limits::kReadTimeout;
  // A wanted body larger than this fails with kBodyTooLarge as soon as it passes the bound.
  std::uint64_t MaxBodyBytes = limits::kMaxBodyBytes;
  // Each stretch of LowSpeedWindow of a response must bring LowSpeedBytes, or the fetch
  // fails with kReadTimeout.
  std::uint64_t LowSpeedBytes = limits::kLowSpeedBytes;
  std::chrono::milliseconds LowSpeedWindow = limits::kLowSpeedWindow;

  // The body of the response as text, or throws HttpError with the message the user reads.
  // A stop requested on stop (from any thread, at any time) ends this fetch promptly with
  // kAbandoned: every wait of it ends (look-up, connect, send, recv) and its connection is
  // dropped. The client stays usable: the next Get starts afresh. A stop requested while Get
  // runs fails it with kAbandoned even where the work got its page meanwhile; one requested
  // before Get fails it at once, without calling the runner or connecting.
  // Not to be called again (from the runner's waiting, say) while a Get of this client runs.
  Text Get(const Text& address, std::stop_token stop = {});
  // The same, showing the wanted body's text on feed as it is decoded, from the network work's
  // thread. The feed is handed over before Get returns or throws: the caller then finishes it
  // with the text Get returned, or fails it.
  Text Get(const Text& address, TextFeed& feed, std::stop_token stop = {});

  // Where Get's network work runs: the look-up, connecting, writing, reading, decoding. Get
  // calls the runner once with that work and returns once the runner has returned; the
  // runner may run work on any thread, and must return only once work has returned (or
  // without running it at all: Get then fails with kAbandoned). work never throws: Get
  // keeps what it throws and rethrows it, unchanged, on Get's own thread after the runner
  // returns (unless the fetch was stopped). What the runner itself throws passes through
  // Get. No runner (the default, or an empty one) runs work on Get's thread. The runner gets
  // a stop_source of this fetch's own: request_stop() on it (from any thread) cancels the
  // fetch as a stop on Get's token does.
  using Runner = std::function<void(const std::function<void()>& work, std::stop_source stop)>;
  void SetRunner(Runner runner);

  // Opens connections; the default is ConnectTcp. Tests put a stream of their own here, or
  // change the options (a resolver of their own) and call ConnectTcp. The options carry the
  // client's time-outs, low-speed bound and the abandon signal of the fetch.
  using Connector = std::function<std::unique_ptr<Stream>(const std::string& host, std::uint16_t port,
                                                          const ConnectOptions& options)>;
  void SetConnector(Connector connector);

 private:
  Text get(const Text& address, TextFeed* feed, std::stop_token stop);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvaro::net
