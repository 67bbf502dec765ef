#pragma once
// The one seam to the operating system's sockets: SocketPosix.cpp, or SocketWin.cpp on
// Windows; both implement ConnectTcp, and SocketErrors.cpp holds the texts for both.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/Stream.h"

namespace kelvaro::net {

// Resolves host (a name, a dotted address or a bracketed IPv6 address) and connects to it,
// giving up after connectTimeout. Reads and writes of the stream give up after readTimeout
// of silence. Throws SocketError.
std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   std::chrono::milliseconds connectTimeout,
                                   std::chrono::milliseconds readTimeout);

// The Windows text for a socket error number ("Connection refused." for 10061); the
// implementation of the seam maps its own error codes to these numbers.
std::string SocketErrorText(int number);

}  // namespace kelvaro::net
