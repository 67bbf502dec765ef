#include "net/HttpClient.h"

#include <optional>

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

}  // namespace

struct HttpClient::Impl {
  HttpClient& owner;
  Connector connector;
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

  Outcome exchange(const Address& a) {
    const std::string key = a.hostKey() + ":" + std::to_string(a.port);
    last = a;
    const std::string request =
        RequestHead(a, owner.AllowCookies ? cookies.header(a.hostKey(), a.path()) : std::string{});
    for (int attempt = 0;; ++attempt) {
      const bool reused = connection && connectionKey == key;
      if (!reused) {
        drop();
        connection = connector(a.host, a.port, owner.ConnectTimeout, owner.ReadTimeout);
        connectionKey = key;
      }
      Reader reader(*connection);
      Outcome out;
      try {
        connection->write(request);
        out.head = ReadFinalHead(reader);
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
        std::unique_ptr<BodyDecoder> decoder;
        if (out.wanted) {
          const std::string* type = out.head.find("Content-Type");
          decoder = MakeDecoder(type ? *type : std::string_view{});
        }
        keep = ReadBody(reader, plan, decoder.get(), limits::kMaxDroppedBody) && plan.keepAlive &&
               !reader.hasBuffered();
        if (decoder) out.text = decoder->finish();
      } catch (const HttpError&) {
        drop();
        if (out.wanted) throw;
        // The body of a redirect or failure is not used: its status decides the fetch.
      }
      if (!keep) drop();
      return out;
    }
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>(*this)) { impl_->connector = ConnectTcp; }
HttpClient::~HttpClient() = default;

void HttpClient::SetConnector(Connector connector) {
  impl_->drop();
  impl_->connector = std::move(connector);
}

Text HttpClient::Get(const Text& address) {
  CheckNoControl(address, "The address");
  Address a = ParseAddress(TextView(address), impl_->last);
  int redirects = 0;
  for (;;) {
    Impl::Outcome out = impl_->exchange(a);
    const std::string statusLine = HeaderBytesAsUtf8(out.head.statusLine);
    if (out.wanted) return std::move(out.text);
    if (!IsRedirect(out.head) || !HandleRedirects) throw HttpError(Failure::kStatus, {statusLine});
    const std::string* location = out.head.find("Location");
    if (!location || location->empty() || redirects + 1 >= RedirectMaximum)
      throw HttpError(Failure::kStatus, {statusLine});
    ++redirects;
    const Text where = FromUtf8(HeaderBytesAsUtf8(*location));
    CheckNoControl(where, "The redirect address");
    a = ResolveLocation(TextView(where), a);
  }
}

}  // namespace kelvaro::net
