// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one UTF-8 reader: the text conversion and the page decoder both go through it, so a
// friend page and an address read the same bytes the same way.
//
// Replacement rules: a byte that starts no sequence, or a sequence cut short, overlong,
// encoding a surrogate or past U+10FFFF, gives one U+FFFD for its valid prefix, and reading
// resumes at the first byte that does not belong to it.

#include <cstddef>
#include <string_view>

namespace kelvaro::utf8 {

// Decodes in into out, which must have room for in.size() code units (no byte gives more
// than one); returns the end of what was written. Runs of ASCII go sixteen bytes at a time
// where the target has SSE2; the text is the same as DecodeScalar's.
char16_t* Decode(std::string_view in, char16_t* out);

// The same byte by byte: the reference the fast path is checked against.
char16_t* DecodeScalar(std::string_view in, char16_t* out);

// How many bytes at the end of in begin a sequence that later bytes may still complete: a
// lead byte followed by fewer continuation bytes than it needs. Decoding in without them,
// then them with what follows, gives the same text as decoding the whole.
std::size_t IncompleteTail(std::string_view in);

}  // namespace kelvaro::utf8
