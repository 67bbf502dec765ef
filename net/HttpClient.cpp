// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/HttpClient.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <stop_token>

#include "net/Address.h"
#include "net/Charset.h"
#include "net/Cookies.h"
#include "net/Response.h"
#include "net/Socket.h"
#include "text/Ascii.h"

namespace kelvaro::net {

namespace {

// Header bytes as ASCII for the request head: each UTF-8 sequence or other non-ASCII byte
// becomes one "?".
std::string AsciiHeader(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    out += '?';
    if (b >= 0xC0)
      while (i + 1 < bytes.size() && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

std::string RequestHead(const Address& a, const std::string& cookies) {
  std::string head = "GET " + a.target + " HTTP/1.1\r\nHost: " + a.host;
  if (a.port != 80) head.append(1, ':').append(std::to_string(a.port));
  head += "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  if (!cookies.empty()) head += "Cookie: " + AsciiHeader(cookies) + "\r\nCookie2: $Version=\"1\"\r\n";
  head += "\r\n";
  return head;
}

bool IsRedirect(const ResponseHead& h) {
  return (h.status >= 300 && h.status <= 399 && h.status != 304) || (h.status != 201 && h.find("Location"));
}

// A bound for a message: "256 MiB", "1 KiB", "1000 bytes".
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024, kMiB = 1024 * 1024;
  if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes > 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Passes the body on until it would pass the bound, then fails: the page is not held past it.
class Bounded final : public BodySink {
 public:
  Bounded(BodySink& inner, std::uint64_t limit) : inner_(inner), limit_(limit) {}
  void expect(std::uint64_t length) override { inner_.expect(length); }
  void append(std::string_view bytes) override {
    if (bytes.size() > limit_ - taken_) throw HttpError(Failure::kBodyTooLarge, {SizeText(limit_)});
    taken_ += bytes.size();
    inner_.append(bytes);
  }

 private:
  BodySink& inner_;
  std::uint64_t limit_;
  std::uint64_t taken_ = 0;
};

using Clock = std::chrono::steady_clock;

// now + span, or time_point::max() where that would overflow.
Clock::time_point After(std::chrono::milliseconds span) {
  const auto now = Clock::now();
  if (span >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now))
    return Clock::time_point::max();
  return now + span;
}

// Every stream the client reads, a socket or one of a test's, stops at the abandon signal
// and at its deadline between reads, however fast its bytes come.
class Watched final : public Stream {
 public:
  Watched(Stream& inner, const AbandonSignal& abandon) : inner_(inner), abandon_(abandon) {}
  std::size_t read(char* data, std::size_t size) override {
    abandon_.check();
    if (deadline_ != Clock::time_point::max() && Clock::now() >= deadline_)
      throw HttpError(Failure::kReadTimeout);
    return inner_.read(data, size);
  }
  void write(std::string_view bytes) override {
    abandon_.check();
    inner_.write(bytes);
  }
  void setDeadline(Clock::time_point until) override {
    deadline_ = until;
    inner_.setDeadline(until);  // so that a wait of the socket ends there too
  }

 private:
  Stream& inner_;
  const AbandonSignal& abandon_;
  Clock::time_point deadline_ = Clock::time_point::max();
};

// Get is not reentrant. The window starts no command while a fetch waits, so a second Get of the
// same client cannot come; should one come all the same, it fails (or stops a debug build) rather
// than share the connection.
class OneAtATime {
 public:
  explicit OneAtATime(std::atomic<bool>& busy) : busy_(busy) {
    const bool wasBusy = busy_.exchange(true);
    assert(!wasBusy && "HttpClient::Get called while a fetch of the same client runs");
    if (wasBusy) throw std::logic_error("HttpClient::Get called while a fetch of the same client runs");
  }
  ~OneAtATime() { busy_ = false; }
  OneAtATime(const OneAtATime&) = delete;
  OneAtATime& operator=(const OneAtATime&) = delete;

 private:
  std::atomic<bool>& busy_;
};

}  // namespace

struct HttpClient::Impl {
  HttpClient& owner;
  Connector connector;
  Runner runner;
  // The signal of the fetch in progress, or of the next one while none was stopped. Shared:
  // a look-up thread and the streams opened with it may outlive the fetch.
  std::shared_ptr<AbandonSignal> abandon = std::make_shared<AbandonSignal>();
  // The look-up that may still run from an earlier fetch, for the next one to wait on.
  std::shared_ptr<LookupSlot> lookups = std::make_shared<LookupSlot>();
  std::atomic<bool> busy{false};
  CookieJar cookies;
  std::optional<Address> last;   // the address of the last request, for addresses without a host
  std::unique_ptr<Stream> connection;
  std::string connectionKey;     // host key and port the connection goes to

  explicit Impl(HttpClient& o) : owner(o) {}

  struct Outcome {
    ResponseHead head;
    Text text;
    bool wanted = false;
  };

  void drop() {
    connection.reset();
    connectionKey.clear();
  }

  ConnectOptions options() const {
    ConnectOptions o;
    o.connectTimeout = owner.ConnectTimeout;
    o.readTimeout = owner.ReadTimeout;
    o.lowSpeedBytes = owner.LowSpeedBytes;
    o.lowSpeedWindow = owner.LowSpeedWindow;
    o.abandon = abandon;
    o.lookups = lookups;
    return o;
  }

  Outcome exchange(const Address& a, TextFeed* feed) {
    const std::string key = a.hostKey() + ":" + std::to_string(a.port);
    last = a;
    const std::string request =
        RequestHead(a, owner.AllowCookies ? cookies.header(a.hostKey(), a.path()) : std::string{});
    for (int attempt = 0;; ++attempt) {
      abandon->check();
      const bool reused = connection && connectionKey == key;
      if (!reused) {
        drop();
        connection = connector(a.host, a.port, options());
        connectionKey = key;
      }
      Watched stream(*connection, *abandon);
      Reader reader(stream);
      Outcome out;
      try {
        stream.write(request);
        // The read time-out bounds the whole head, interim ones included, not only each
        // silence: a server that trickles it cannot hold the fetch past it. The body has the
        // low-speed bound instead.
        stream.setDeadline(After(owner.ReadTimeout));
        out.head = ReadFinalHead(reader);
        stream.setDeadline(Clock::time_point::max());
      } catch (const HttpError& e) {
        // A kept connection the server closed meanwhile: send again, once, on a new one.
        const bool stale = e.kind() == Failure::kClosedGracefully || e.kind() == Failure::kSocket;
        const bool retry = stale && reused && attempt == 0 && reader.received() == 0;
        drop();
        if (retry) continue;
        throw;
      }
      if (owner.AllowCookies) {
        for (const auto& [name, value] : out.head.headers) {
          if (ascii::EqualNoCase(name, "Set-Cookie")) cookies.store(value, a.hostKey(), a.path());
          else if (ascii::EqualNoCase(name, "Set-Cookie2")) cookies.storeCookie2(value, a.hostKey(), a.path());
        }
      }
      out.wanted = !IsRedirect(out.head) && out.head.status >= 200 && out.head.status <= 299;
      bool keep = false;
      try {
        const BodyPlan plan = PlanBody(out.head);
        if (!out.wanted) {
          keep = ReadBody(reader, plan, static_cast<BodySink*>(nullptr), limits::kMaxDroppedBody);
        } else {
          // A length past the bound fails before any of the body is read.
          if (plan.framing == BodyPlan::Framing::kLength && plan.length > owner.MaxBodyBytes)
            throw HttpError(Failure::kBodyTooLarge, {SizeText(owner.MaxBodyBytes)});
          const std::string* type = out.head.find("Content-Type");
          const std::unique_ptr<BodyDecoder> decoder =
              MakeDecoder(type ? *type : std::string_view{}, owner.MaxBodyBytes, feed);
          Bounded bounded(*decoder, owner.MaxBodyBytes);
          keep = ReadBody(reader, plan, &bounded);
          out.text = decoder->finish();
        }
        keep = keep && plan.keepAlive && !reader.hasBuffered();
      } catch (const HttpError& e) {
        drop();
        if (out.wanted || e.kind() == Failure::kAbandoned) throw;
        // The body of a redirect or failure is not used: its status decides the fetch.
      }
      if (!keep) drop();
      return out;
    }
  }

  Text fetch(const Text& address, TextFeed* feed) {
    CheckNoControl(address, "The address");
    Address a = ParseAddress(TextView(address), last);
    int redirects = 0;
    for (;;) {
      Outcome out = exchange(a, feed);
      const std::string statusLine = HeaderBytesAsUtf8(out.head.statusLine);
      if (out.wanted) return std::move(out.text);
      if (!IsRedirect(out.head) || !owner.HandleRedirects) throw HttpError(Failure::kStatus, {statusLine});
      const std::string* location = out.head.find("Location");
      if (!location || location->empty() || redirects + 1 >= owner.RedirectMaximum)
        throw HttpError(Failure::kStatus, {statusLine});
      ++redirects;
      const Text where = FromUtf8(HeaderBytesAsUtf8(*location));
      CheckNoControl(where, "The redirect address");
      a = ResolveLocation(TextView(where), a);
    }
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>(*this)) { impl_->connector = ConnectTcp; }
HttpClient::~HttpClient() = default;

void HttpClient::SetConnector(Connector connector) {
  impl_->drop();
  impl_->connector = connector ? std::move(connector) : Connector(ConnectTcp);
}

void HttpClient::SetRunner(Runner runner) { impl_->runner = std::move(runner); }

Text HttpClient::Get(const Text& address, std::stop_token stop) { return get(address, nullptr, stop); }

Text HttpClient::Get(const Text& address, TextFeed& feed, std::stop_token stop) { return get(address, &feed, stop); }

Text HttpClient::get(const Text& address, TextFeed* feed, std::stop_token stop) {
  OneAtATime guard(impl_->busy);
  if (impl_->abandon->raised()) {
    // An earlier fetch was stopped (or a stop came as it ended): a raised signal stays raised,
    // so this fetch gets a fresh one, and the connection opened with the old one goes.
    impl_->drop();
    impl_->abandon = std::make_shared<AbandonSignal>();
  }
  if (stop.stop_requested()) throw HttpError(Failure::kAbandoned);
  std::stop_source fetchStop;
  const std::stop_callback raise(fetchStop.get_token(), [signal = impl_->abandon] { signal->raise(); });
  const std::stop_callback pass(stop, [&fetchStop] { fetchStop.request_stop(); });
  if (fetchStop.stop_requested()) throw HttpError(Failure::kAbandoned);  // the stop came meanwhile
  bool ran = false;
  Text text;
  std::exception_ptr failure;
  const std::function<void()> work = [&] {
    ran = true;
    try {
      text = impl_->fetch(address, feed);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (impl_->runner) impl_->runner(work, fetchStop);
  else work();
  if (fetchStop.stop_requested()) {
    // Even where its page came in before the stop was seen; the connection kept for the
    // next fetch waits on the raised signal, so it goes.
    impl_->drop();
    throw HttpError(Failure::kAbandoned);
  }
  if (!ran) throw HttpError(Failure::kAbandoned);
  if (failure) std::rethrow_exception(failure);
  return text;
}

}  // namespace kelvaro::net
