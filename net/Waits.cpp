// What both sides of the socket seam share: the abandon signal, the look-up on a thread of
// its own, the low-speed bound.
#include <exception>
#include <system_error>
#include <thread>

#include "net/HttpError.h"
#include "net/Socket.h"

namespace kelvaro::net {

AbandonSignal::~AbandonSignal() {
  if (wakeMade_) closeWake();
}

void AbandonSignal::raise() {
  std::lock_guard lock(mutex_);
  if (raised_.exchange(true)) return;
  if (wakeMade_) signalWake();
  changed_.notify_all();
}

void AbandonSignal::check() const {
  if (raised()) throw HttpError(Failure::kAbandoned);
}

std::uintptr_t AbandonSignal::wakeHandle() {
  std::lock_guard lock(mutex_);
  if (!wakeMade_) {
    makeWake();  // throws when it cannot
    wakeMade_ = true;
    if (raised_) signalWake();
  }
  return wake_[0];
}

bool AbandonSignal::waitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return done() || raised_; });
  return done();
}

void AbandonSignal::notify(const std::function<void()>& change) {
  {
    std::lock_guard lock(mutex_);
    change();
  }
  changed_.notify_all();
}

namespace {

// What the look-up thread and the waiter share; the thread may outlive the waiter and the
// client, so it holds nothing else.
struct Lookup {
  bool done = false;
  std::vector<Endpoint> found;
  std::exception_ptr failure;
};

}  // namespace

std::vector<Endpoint> ResolveWithin(const Resolver& resolve, const std::string& name, std::uint16_t port,
                                    std::chrono::steady_clock::time_point deadline,
                                    const std::shared_ptr<AbandonSignal>& abandon) {
  // Without a signal of the client's, one of the look-up's own carries the completion.
  const auto signal = abandon ? abandon : std::make_shared<AbandonSignal>();
  signal->check();
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, signal, resolve, name, port] {
      std::vector<Endpoint> found;
      std::exception_ptr failure;
      try {
        found = resolve(name, port);
      } catch (...) {
        failure = std::current_exception();
      }
      signal->notify([&] {
        lookup->found = std::move(found);
        lookup->failure = failure;
        lookup->done = true;
      });
    }).detach();
  } catch (const std::system_error&) {
    throw SocketError(10055, SocketErrorText(10055));  // no thread to be had
  }
  const bool done = signal->waitUntil(deadline, [&] { return lookup->done; });
  signal->check();
  if (!done) throw SocketError(10060, SocketErrorText(10060));
  // Done is final: the thread no longer touches what it handed over.
  if (lookup->failure) std::rethrow_exception(lookup->failure);
  return std::move(lookup->found);
}

Pace::Pace(std::uint64_t bytes, std::chrono::milliseconds window)
    : bytes_(bytes), window_(window), start_(std::chrono::steady_clock::now()) {}

void Pace::restart(std::chrono::steady_clock::time_point now) {
  start_ = now;
  got_ = 0;
}

std::chrono::steady_clock::time_point Pace::check(std::chrono::steady_clock::time_point now) {
  if (window_.count() <= 0) return std::chrono::steady_clock::time_point::max();
  if (now >= start_ + window_) {
    if (got_ < bytes_) throw HttpError(Failure::kReadTimeout);
    restart(now);
  }
  return start_ + window_;
}

}  // namespace kelvaro::net
