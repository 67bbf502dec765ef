// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows has no iconv: the three calls the body decoder makes, into UTF-16LE only, over
// the system's code pages (MultiByteToWideChar) and a few decoders of our own for the
// charsets without a code page that can be read a character at a time.
// The contract is POSIX iconv's: -1 with errno EILSEQ (input that starts no character, *in
// left at it: the decoder then skips one byte, or one unit of UTF-16, UTF-32, UCS-2, UCS-4),
// EINVAL (an incomplete character at the end of the input) or E2BIG (output full).

#include <cstddef>

struct KelvaroIconv;
using iconv_t = KelvaroIconv*;

// Only to "UTF-16LE"; (iconv_t)-1 with errno EINVAL for a charset it cannot read.
iconv_t iconv_open(const char* to, const char* from);
// With a null in, returns to the initial shift state.
std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
int iconv_close(iconv_t cd);
