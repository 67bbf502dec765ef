// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system calls behind ConnectTcp, one set per platform (SocketPosix.cpp, SocketWin.cpp);
// the look-up, the order of the addresses tried and the time each has are Connect.cpp's, the
// same for both.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/HttpError.h"
#include "net/Socket.h"
#include "net/Stream.h"

namespace kelvaro::net {

// Readies the system's sockets, once per process (Winsock's start-up); throws SocketError.
void StartSockets();

// A dotted or IPv6 address (without brackets) and port to its endpoints, with no look-up and
// no thread; throws SocketError when name is not such an address.
std::vector<Endpoint> ResolveNumeric(const std::string& name, std::uint16_t port);

// One address's connect, started without waiting: its socket, already the stream it becomes
// (which closes it), and whether the connect is done already, as on loopback it may be.
struct Dial {
  std::unique_ptr<Stream> stream;
  std::uintptr_t socket = 0;
  bool connected = false;
};

// Opens a socket for e and starts its connect: the dial, or why this address failed at once.
std::variant<Dial, SocketError> StartConnect(const Endpoint& e, const ConnectOptions& options);

// How one of the connects waited on ended: which, and why it failed (none: it connected).
struct Answer {
  std::size_t index = 0;
  std::optional<SocketError> failure;
};

// Waits until the connect of one of sockets has ended, or until deadline (none). Throws
// HttpError(kAbandoned) once the signal of options is raised, SocketError when the wait
// itself fails.
std::optional<Answer> WaitForAnswer(const std::vector<std::uintptr_t>& sockets,
                                    std::chrono::steady_clock::time_point deadline,
                                    const ConnectOptions& options);

}  // namespace kelvaro::net
