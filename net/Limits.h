// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every bound the client puts on what a server may send, in one place: everything held
// while reading the head, everything kept between fetches, the body itself and the time a
// fetch may take.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kelvaro::net::limits {

inline constexpr std::size_t kMaxHeadLine = 32 * 1024;        // status line or one header line
inline constexpr std::size_t kMaxHeaderCount = 256;           // header lines in one response
// The whole head, folded lines and empty lines before the status line included.
inline constexpr std::size_t kMaxHeadBytes = 256 * 1024;
inline constexpr int kMaxInterimResponses = 16;               // 1xx responses before the final one
inline constexpr std::size_t kMaxChunkLine = 4 * 1024;        // chunk size line with extensions
inline constexpr std::size_t kMaxTrailerBytes = 64 * 1024;    // all trailer lines of a chunked body
inline constexpr std::size_t kMaxTrailerCount = 64;
inline constexpr std::uint64_t kMaxChunkSize = std::uint64_t{1} << 48;
// The body of a redirect or error response is read to keep the connection, up to this much;
// past it the connection is dropped instead.
inline constexpr std::uint64_t kMaxDroppedBody = 1024 * 1024;
// Memory reserved up front from a Content-Length, so a false huge length costs nothing.
inline constexpr std::uint64_t kMaxBodyReserve = 128ull * 1024 * 1024;
inline constexpr std::size_t kReadBuffer = 256 * 1024;

inline constexpr std::size_t kMaxCookieBytes = 4096;          // name plus value
inline constexpr std::size_t kMaxCookies = 300;               // per client store
inline constexpr std::size_t kMaxCookieAttributeBytes = 1024;

// A page larger than this is refused as soon as it passes the bound: the largest real friend
// pages are a few megabytes, and an endless reply must not take the machine's memory.
inline constexpr std::uint64_t kMaxBodyBytes = 256ull * 1024 * 1024;

// The host-name look-up counts inside the connect time-out.
inline constexpr std::chrono::milliseconds kConnectTimeout{20000};
// Silence in one read or write; also the longest the response head (interim heads
// included) may take to arrive after the request, however steadily its bytes come.
inline constexpr std::chrono::milliseconds kReadTimeout{60000};
// A reply that delivers fewer than kLowSpeedBytes in any kLowSpeedWindow fails as a read
// time-out, so a server that trickles cannot hold a fetch for ever.
inline constexpr std::uint64_t kLowSpeedBytes = 1024;
inline constexpr std::chrono::milliseconds kLowSpeedWindow{60000};

}  // namespace kelvaro::net::limits
