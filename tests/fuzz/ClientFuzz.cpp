// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the whole client: HttpClient::Get over a scripted peer, several fetches per input,
// so redirects, cookies across hosts, kept connections and the retry on a stale one meet
// whatever a server may send. Every request written must be one well-formed head for the
// host the connection was opened to; every failure must be an HttpError. A stop requested on
// a fetch fails that fetch as abandoned; later fetches of the same client go on as if none had
// been: none fails as abandoned, none opens a connection with a raised signal, and no
// connection from before the stop is used after it.
//
// The input is text, so seeds can be written by hand:
//   control lines, up to a line "--":
//     fetch <address>       a fetch (the address as UTF-8)
//     redirects <n>         HandleRedirects on with RedirectMaximum n (0: off)
//     nocookies             AllowCookies off
//     body <n>              MaxBodyBytes
//     abandon <n>           a stop on the fetch in progress from inside the n-th read of the
//                           peers: on Get's token for odd n, on the runner's stop_source for even
//   then one script per connection the client opens, each ended by a line "--":
//     an optional first line "!" with words: piece=<n> (bytes per read), repeat=<n> (the
//     bytes between \x0e and \x0f, or else the whole script, that many times, so the head
//     bounds can be passed), end=eof|timeout|reset (what follows the last byte), write=fail
//     (the request cannot be written);
//     then the bytes the peer sends, verbatim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/HttpClient.h"
#include "net/HttpError.h"
#include "text/Ascii.h"

using namespace kelvaro;
using namespace kelvaro::net;

namespace {

constexpr int kMaxFetches = 8;
constexpr std::size_t kMaxScripts = 16;
constexpr std::size_t kMaxRepeat = 64;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "client fuzz: %s\n", what);
  std::abort();
}

struct Script {
  std::string bytes;
  std::size_t piece = 0;  // 0: as much as asked
  enum class End { kEof, kTimeout, kReset } end = End::kEof;
  bool failWrite = false;
};

struct Input {
  std::vector<std::string> fetches;
  int redirects = -1;  // -1: the client's default
  bool cookies = true;
  std::uint64_t maxBody = 0;  // 0: the client's default
  int abandonAtRead = 0;      // 0: never
  std::vector<Script> scripts;
};

std::uint64_t Number(std::string_view s, std::uint64_t fallback) {
  return ascii::ParseUnsigned<std::uint64_t>(ascii::Trim(s)).value_or(fallback);
}

Script ParseScript(std::string_view text) {
  Script s;
  if (!text.empty() && text.front() == '!') {
    const auto eol = text.find('\n');
    std::string_view options = text.substr(1, eol == text.npos ? text.npos : eol - 1);
    text = eol == text.npos ? std::string_view{} : text.substr(eol + 1);
    std::size_t repeat = 1;
    while (!options.empty()) {
      const auto blank = options.find(' ');
      const std::string_view word = options.substr(0, blank);
      options = blank == options.npos ? std::string_view{} : options.substr(blank + 1);
      if (word.substr(0, 6) == "piece=") s.piece = static_cast<std::size_t>(Number(word.substr(6), 0) % 4096);
      else if (word.substr(0, 7) == "repeat=") repeat = static_cast<std::size_t>(Number(word.substr(7), 1) % (kMaxRepeat + 1));
      else if (word == "end=timeout") s.end = Script::End::kTimeout;
      else if (word == "end=reset") s.end = Script::End::kReset;
      else if (word == "write=fail") s.failWrite = true;
    }
    const auto open = text.find('\x0e');
    const auto close = open == text.npos ? text.npos : text.find('\x0f', open);
    if (close == text.npos) {
      for (std::size_t i = 0; i < repeat; ++i) s.bytes.append(text);
    } else {
      s.bytes.append(text.substr(0, open));
      for (std::size_t i = 0; i < repeat; ++i) s.bytes.append(text.substr(open + 1, close - open - 1));
      s.bytes.append(text.substr(close + 1));
    }
    return s;
  }
  s.bytes = std::string(text);
  return s;
}

Input ParseInput(std::string_view data) {
  Input in;
  // Control lines.
  while (!data.empty()) {
    const auto eol = data.find('\n');
    std::string_view line = data.substr(0, eol);
    data = eol == data.npos ? std::string_view{} : data.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "--") break;
    if (line.substr(0, 6) == "fetch ") {
      if (in.fetches.size() < kMaxFetches) in.fetches.emplace_back(line.substr(6));
    } else if (line.substr(0, 10) == "redirects ") {
      in.redirects = static_cast<int>(Number(line.substr(10), 0) % 16);
    } else if (line == "nocookies") {
      in.cookies = false;
    } else if (line.substr(0, 5) == "body ") {
      in.maxBody = Number(line.substr(5), 0);
    } else if (line.substr(0, 8) == "abandon ") {
      in.abandonAtRead = static_cast<int>(Number(line.substr(8), 0) % 1000);
    }
  }
  // Scripts, each ended by a line "--".
  while (!data.empty() && in.scripts.size() < kMaxScripts) {
    std::size_t end = 0;
    std::size_t next = data.npos;
    if (data.substr(0, 3) == "--\n") {
      end = 0;
      next = 3;
    } else if (const auto mark = data.find("\n--\n"); mark != data.npos) {
      end = mark + 1;  // the script keeps its last line's LF
      next = mark + 4;
    } else {
      end = data.size();
    }
    in.scripts.push_back(ParseScript(data.substr(0, end)));
    data = next == data.npos ? std::string_view{} : data.substr(next);
  }
  return in;
}

// One well-formed request head, for the host and port the connection was opened to.
void CheckRequest(std::string_view request, const std::string& host, std::uint16_t port) {
  if (request.substr(0, 5) != "GET /") Broken("the request does not start with GET /");
  if (request.size() < 4 || request.find("\r\n\r\n") != request.size() - 4)
    Broken("the request is not one head ended by an empty line");
  for (std::size_t i = 0; i < request.size(); ++i) {
    const auto b = static_cast<unsigned char>(request[i]);
    if (b >= 0x80) Broken("the request holds a byte outside ASCII");
    if (b == '\n' && (i == 0 || request[i - 1] != '\r')) Broken("the request holds a bare LF");
    if (b == '\r' && (i + 1 == request.size() || request[i + 1] != '\n')) Broken("the request holds a bare CR");
    if (ascii::IsControl(static_cast<char>(b)) && b != '\r' && b != '\n') Broken("the request holds a control character");
  }
  // Host names differ in letter case only: one host, and one connection may serve both.
  std::string want = host;
  if (port != 80) want += ":" + std::to_string(port);
  const auto at = request.find("\r\nHost: ");
  const auto end = at == request.npos ? request.npos : request.find("\r\n", at + 8);
  if (end == request.npos || !ascii::EqualNoCase(request.substr(at + 8, end - at - 8), want))
    Broken("the request went over a connection to another host");
}

// Where the peers count their reads, and stop the fetch in progress at the chosen one.
struct Stopping {
  int at = 0;
  int reads = 0;
  bool stopped = false;
  std::stop_source callers{};  // the fetch in progress's: Get's token
  std::stop_source runners{};  // the fetch in progress's: as the runner got it
  void read() {
    if (++reads == at) {
      (at % 2 == 1 ? callers : runners).request_stop();
      stopped = true;
    }
  }
};

class ScriptedPeer final : public Stream {
 public:
  ScriptedPeer(const Script& script, std::string host, std::uint16_t port, Stopping& stopping)
      : script_(script),
        host_(std::move(host)),
        port_(port),
        stopping_(stopping),
        afterStop_(stopping.stopped) {}

  std::size_t read(char* data, std::size_t size) override {
    checkNotStale();
    stopping_.read();
    if (at_ == script_.bytes.size()) {
      if (script_.end == Script::End::kTimeout) throw HttpError(Failure::kReadTimeout);
      if (script_.end == Script::End::kReset) throw SocketError(10054, "Connection reset by peer.");
      return 0;
    }
    std::size_t n = std::min(size, script_.bytes.size() - at_);
    if (script_.piece > 0) n = std::min(n, script_.piece);
    std::memcpy(data, script_.bytes.data() + at_, n);
    at_ += n;
    return n;
  }

  void write(std::string_view bytes) override {
    checkNotStale();
    CheckRequest(bytes, host_, port_);
    if (script_.failWrite) throw SocketError(10054, "Connection reset by peer.");
  }

 private:
  // The stopped fetch ends without another read or write, and its connections go with it.
  void checkNotStale() const {
    if (stopping_.stopped && !afterStop_) Broken("a connection from before the stop was used after it");
  }

  const Script& script_;
  std::string host_;
  std::uint16_t port_;
  Stopping& stopping_;
  bool afterStop_;  // opened after the stop
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = ParseInput(std::string_view(reinterpret_cast<const char*>(data), size));
  HttpClient client;
  if (in.redirects >= 0) {
    client.HandleRedirects = in.redirects > 0;
    client.RedirectMaximum = in.redirects;
  }
  client.AllowCookies = in.cookies;
  if (in.maxBody > 0) client.MaxBodyBytes = in.maxBody;
  Stopping stopping{.at = in.abandonAtRead};
  client.SetRunner([&](const std::function<void()>& work, std::stop_source stop) {
    stopping.runners = stop;
    work();
  });
  std::size_t nextScript = 0;
  client.SetConnector([&](const std::string& host, std::uint16_t port,
                          const ConnectOptions& options) -> std::unique_ptr<Stream> {
    if (host.empty()) Broken("a connection to no host");
    if (!options.abandon) Broken("a connection without the fetch's abandon signal");
    if (options.abandon->raised()) Broken("a connection opened with a raised abandon signal");
    if (nextScript == in.scripts.size()) throw SocketError(10061, "Connection refused.");
    return std::make_unique<ScriptedPeer>(in.scripts[nextScript++], host, port, stopping);
  });
  for (const auto& address : in.fetches) {
    stopping.callers = std::stop_source();
    const bool stoppedBefore = stopping.stopped;
    try {
      (void)client.Get(FromUtf8(address), stopping.callers.get_token());
      if (stopping.stopped && !stoppedBefore) Broken("the stopped fetch gave a page");
    } catch (const HttpError& e) {
      if (*e.what() == '\0') Broken("a failure without a message");
      const bool stoppedNow = stopping.stopped && !stoppedBefore;
      if (stoppedNow && e.kind() != Failure::kAbandoned) Broken("the stopped fetch failed otherwise");
      if (!stoppedNow && e.kind() == Failure::kAbandoned)
        Broken("a fetch no stop was requested on failed as abandoned");
    }
  }
  return 0;
}
