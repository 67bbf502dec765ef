// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses as the client reads them: "http://host[:port]/path?query".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace kelvaro::net {

struct Address {
  std::string host;         // as written (ASCII), IPv6 in brackets
  std::uint16_t port = 80;
  std::string target;       // path and query exactly as written; "/" when empty
  std::string hostKey() const;  // lower case, no brackets: what cookies and connections match on
  std::string path() const;     // target up to "?"
};

// The address as ASCII: every character outside ASCII becomes "?" (one per character).
std::string AsciiAddress(TextView address);

// Throws HttpError (kControlCharacter) naming the first control character (below U+0020, or U+007F), if any.
// what says which address it is ("The address", "The redirect address").
void CheckNoControl(TextView address, std::string_view what);

// An ASCII address. With a scheme: http is parsed, https fails with "IOHandler value is not
// valid", any other with "Unknown Protocol". Text before the first "://" that is no scheme
// and holds no "/" or "?" (" http://h/", a blank first) fails with "Unknown Protocol" too.
// Otherwise the address has no host: the target on the earlier address's host and port, or
// "Unknown Protocol" when there is none.
Address ParseAddress(std::string_view ascii, const std::optional<Address>& earlier);

// A Location value resolved against the address it came from (RFC 3986, section 5). An
// absolute one is read as ParseAddress reads it.
Address ResolveLocation(std::string_view ascii, const Address& base);

// The same for the address as text (typed, or a Location as text): read on its ASCII form,
// with what stands before "://" judged on the text itself.
Address ParseAddress(TextView address, const std::optional<Address>& earlier);
Address ResolveLocation(TextView location, const Address& base);

}  // namespace kelvaro::net
