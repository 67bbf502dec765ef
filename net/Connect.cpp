// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What both sides of the socket seam share: the connect (the look-up, then the addresses,
// each with its share of the time), the abandon signal, the look-up on a thread of its own,
// the low-speed bound.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "net/HttpError.h"
#include "net/Socket.h"
#include "net/SocketSystem.h"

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

// What a look-up's thread and its waiters share; the thread may outlive the fetch, the
// client and its slot, so it holds nothing else.
struct Lookup {
  Lookup(std::string n, std::uint16_t p, std::shared_ptr<AbandonSignal> w)
      : name(std::move(n)), port(p), waiter(std::move(w)) {}
  const std::string name;
  const std::uint16_t port;
  std::atomic<bool> done{false};
  std::vector<Endpoint> found;  // final once done
  std::exception_ptr failure;
  std::mutex mutex;                       // for waiter, and for done as it is set
  std::shared_ptr<AbandonSignal> waiter;  // the signal of the fetch waiting now, woken once done
};

namespace {

std::shared_ptr<Lookup> StartLookup(const Resolver& resolve, const std::string& name, std::uint16_t port,
                                    const std::shared_ptr<AbandonSignal>& waiter) {
  auto lookup = std::make_shared<Lookup>(name, port, waiter);
  try {
    // The thread ends as soon as the resolver answers: it waits on nothing else.
    std::thread([lookup, resolve] {
      std::vector<Endpoint> found;
      std::exception_ptr failure;
      try {
        found = resolve(lookup->name, lookup->port);
      } catch (...) {
        failure = std::current_exception();
      }
      std::shared_ptr<AbandonSignal> waiter;
      {
        std::lock_guard lock(lookup->mutex);
        lookup->found = std::move(found);
        lookup->failure = failure;
        lookup->done = true;
        waiter = std::move(lookup->waiter);
      }
      if (waiter) waiter->notify([] {});
    }).detach();
  } catch (const std::system_error&) {
    throw SocketError(10055, SocketErrorText(10055));  // no thread to be had
  }
  return lookup;
}

}  // namespace

std::vector<Endpoint> ResolveWithin(const Resolver& resolve, const std::string& name, std::uint16_t port,
                                    std::chrono::steady_clock::time_point deadline,
                                    const std::shared_ptr<AbandonSignal>& abandon,
                                    const std::shared_ptr<LookupSlot>& slot) {
  // Without a signal of the client's, one of the look-up's own carries the completion.
  const auto signal = abandon ? abandon : std::make_shared<AbandonSignal>();
  for (;;) {
    signal->check();
    std::shared_ptr<Lookup> lookup;
    if (!slot) {
      lookup = StartLookup(resolve, name, port, signal);
    } else {
      std::lock_guard lock(slot->mutex);
      if (slot->last && !slot->last->done) {
        // An earlier fetch's look-up runs on: its completion wakes this fetch now.
        lookup = slot->last;
        std::lock_guard own(lookup->mutex);
        lookup->waiter = signal;
      } else {
        lookup = StartLookup(resolve, name, port, signal);
        slot->last = lookup;
      }
    }
    const bool done = signal->waitUntil(deadline, [&] { return lookup->done.load(); });
    signal->check();
    if (!done) throw SocketError(10060, SocketErrorText(10060));
    // Done is final: the thread no longer touches what it handed over.
    if (lookup->name == name && lookup->port == port) {
      if (lookup->failure) std::rethrow_exception(lookup->failure);
      return lookup->found;
    }
    // It was an earlier fetch's, for another name; with it ended, this fetch's own can start.
  }
}

namespace {

std::string Unbracketed(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   const ConnectOptions& options) {
  StartSockets();
  const auto deadline = std::chrono::steady_clock::now() + options.connectTimeout;
  const std::string name = Unbracketed(host);
  if (name.empty()) throw SocketError(11001, SocketErrorText(11001));
  std::vector<Endpoint> endpoints;
  if (options.resolve) {
    endpoints = ResolveWithin(options.resolve, name, port, deadline, options.abandon, options.lookups);
  } else {
    // A dotted or IPv6 address needs no look-up, and no thread; a name waits on one.
    try {
      endpoints = ResolveNumeric(name, port);
    } catch (const SocketError&) {
      endpoints = ResolveWithin(SystemResolve, name, port, deadline, options.abandon, options.lookups);
    }
  }
  // Made before the first address is tried: a wake that cannot be made fails the connect,
  // whatever the addresses.
  if (options.abandon) options.abandon->wakeHandle();

  // Each address but the last has half of the time left when it starts; once that share is
  // spent, the next starts beside it and the first to connect is taken. An address that never
  // answers so leaves the rest at least half the time; one that fails hands on at once.
  SocketError last(10061, SocketErrorText(10061));  // no address at all reads as refused
  std::vector<Dial> dialing;                        // started, not yet answered; oldest first
  std::size_t next = 0;
  auto shareEnds = deadline;  // of the newest address's share
  for (;;) {
    if (options.abandon) options.abandon->check();
    const auto now = std::chrono::steady_clock::now();
    if (next < endpoints.size() && (dialing.empty() || now >= shareEnds)) {
      std::variant<Dial, SocketError> started = StartConnect(endpoints[next++], options);
      if (auto* failed = std::get_if<SocketError>(&started)) {
        last = std::move(*failed);
        continue;
      }
      Dial& dial = std::get<Dial>(started);
      if (dial.connected) return std::move(dial.stream);
      shareEnds = next < endpoints.size() ? now + (deadline - now) / 2 : deadline;
      dialing.push_back(std::move(dial));
      continue;
    }
    if (dialing.empty()) throw last;  // every address failed
    std::vector<std::uintptr_t> sockets;
    for (const Dial& d : dialing) sockets.push_back(d.socket);
    const auto until = next < endpoints.size() ? shareEnds : deadline;
    std::optional<Answer> answer = WaitForAnswer(sockets, until, options);
    if (!answer) {
      // The time is up for every address; else the share is spent and the next one starts.
      if (until == deadline) throw SocketError(10060, SocketErrorText(10060));
      continue;
    }
    if (!answer->failure) return std::move(dialing[answer->index].stream);
    last = std::move(*answer->failure);
    if (answer->index + 1 == dialing.size()) shareEnds = now;  // the newest failed: the next starts now
    dialing.erase(dialing.begin() + static_cast<std::ptrdiff_t>(answer->index));
  }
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
