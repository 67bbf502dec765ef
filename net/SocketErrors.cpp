// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "net/HttpError.h"
#include "net/Socket.h"

namespace kelvaro::net {

// The number is kept in number_ and also formatted, beside the text, into the HttpError's message
// parts.
SocketError::SocketError(int number, const std::string& text)
    : HttpError(Failure::kSocket, {std::to_string(number), text}), number_(number) {}

// Texts are keyed by Winsock numbers on both platforms. On POSIX, numbers come through
// SocketNumberForErrno and SocketNumberForLookup. Any number not listed, such as 10056, gets
// "Unknown socket error.".
std::string SocketErrorText(int number) {
  switch (number) {
    case 10004: return "Interrupted system call.";
    case 10013: return "Permission denied.";
    case 10022: return "Invalid argument.";
    case 10024: return "Too many open files.";
    case 10035: return "Resource temporarily unavailable.";
    case 10047: return "Address family not supported by protocol family.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10052: return "Net dropped connection or reset.";
    case 10053: return "Software caused connection abort.";
    case 10054: return "Connection reset by peer.";
    case 10055: return "No buffer space available.";
    case 10057: return "Socket is not connected.";
    case 10058: return "Cannot send or receive after socket is closed.";
    case 10060: return "Connection timed out.";
    case 10061: return "Connection refused.";
    case 10064: return "Host is down.";
    case 10065: return "No route to host.";
    // The 11001 to 11004 entries are look-up failures rather than socket calls. On POSIX, only
    // 11001 is produced: for every getaddrinfo failure except memory and family, and for an empty
    // name.
    case 11001: return "Host not found.";
    case 11002: return "Non-authoritative response (try again or check DNS setup).";
    case 11003: return "Non-recoverable errors: FORMERR, REFUSED, NOTIMP.";
    case 11004: return "Valid name, no data record (check DNS setup).";
    default: return "Unknown socket error.";
  }
}

}  // namespace kelvaro::net
