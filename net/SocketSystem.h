// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system calls behind ConnectTcp, one set per platform (SocketPosix.cpp, SocketWin.cpp);
// the look-up and the order of the addresses tried are Waits.cpp's, the same for both.

#include <chrono>
#include <cstdint>
#include <memory>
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

// One address tried: the connected stream, or why this address failed, so the next is tried.
using Attempt = std::variant<std::unique_ptr<Stream>, SocketError>;

// Opens a socket for e and connects it, waiting until deadline at most. Throws when no later
// address can do better either: SocketError 10060 once deadline passes, HttpError(kAbandoned)
// once the signal of options is raised, SocketError when the wait itself fails.
Attempt ConnectEndpoint(const Endpoint& e, std::chrono::steady_clock::time_point deadline,
                        const ConnectOptions& options);

}  // namespace kelvaro::net
