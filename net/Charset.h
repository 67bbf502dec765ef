// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A response body's bytes as text, by the charset its Content-Type names.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/Limits.h"
#include "net/Response.h"
#include "text/Text.h"
#include "text/TextFeed.h"

namespace kelvaro::net {

// The charset parameter of a Content-Type value, lower case, unquoted; "" when none.
std::string CharsetOf(std::string_view contentType);

// Decodes a body as it arrives, so the page is never held twice: UTF-8 (malformed
// sequences become U+FFFD), ISO-8859-1, or any charset iconv knows (what it cannot read
// becomes U+FFFD: one byte, or one whole unit of UTF-16, UTF-32, UCS-2 or UCS-4); none
// named, or one without a decoder, reads as ISO-8859-1. Bytes may be split anywhere
// between appends. Every piece is decoded straight into the text that finish hands over:
// with a Content-Length (expect) it is reserved whole; without one it is reserved for the
// largest body maxBytes allows where untouched memory costs nothing, and grows otherwise.
// A feed, where given, is shown the text as it grows, and is handed over by finish (or by the
// decoder's end): its owner then finishes or fails it.
class BodyDecoder : public BodySink {
 public:
  virtual Text finish() = 0;  // the text; the decoder is spent afterwards
};
std::unique_ptr<BodyDecoder> MakeDecoder(std::string_view contentType,
                                         std::uint64_t maxBytes = limits::kMaxBodyBytes, TextFeed* feed = nullptr);

// The whole body at once.
Text DecodeBody(std::string_view bytes, std::string_view contentType);

}  // namespace kelvaro::net
