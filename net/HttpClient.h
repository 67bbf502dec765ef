#pragma once
// The window's HTTP client: HTTP/1.1 GET over plain TCP, blocking on the calling thread.
// One connection and one cookie store per client, kept as long as the client lives.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/HttpError.h"
#include "net/Limits.h"
#include "net/Stream.h"
#include "text/Text.h"

namespace kelvaro::net {

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool HandleRedirects = false;
  int RedirectMaximum = 15;  // the redirect that would be this many in one fetch fails instead
  bool AllowCookies = true;
  std::chrono::milliseconds ConnectTimeout = limits::kConnectTimeout;
  std::chrono::milliseconds ReadTimeout = limits::kReadTimeout;

  // The body of the response as text, or throws HttpError with the message the user reads.
  Text Get(const Text& address);

  // Opens connections; the default is ConnectTcp. Tests put a stream of their own here.
  using Connector = std::function<std::unique_ptr<Stream>(
      const std::string& host, std::uint16_t port, std::chrono::milliseconds connectTimeout,
      std::chrono::milliseconds readTimeout)>;
  void SetConnector(Connector connector);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvaro::net
