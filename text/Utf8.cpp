// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Utf8.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvaro::utf8 {

namespace {

// One sequence that does not start with an ASCII byte, from p[i] (i < n). Writes its code
// units at o and returns the new o; i moves past the bytes the sequence used.
inline char16_t* Sequence(const unsigned char* p, std::size_t n, std::size_t& i, char16_t* o) {
  const unsigned char b0 = p[i];
  int extra = 0;
  char32_t cp = 0, min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
  else {
    *o++ = 0xFFFD;
    ++i;
    return o;
  }
  std::size_t j = i + 1;
  int got = 0;
  while (got < extra && j < n && (p[j] & 0xC0) == 0x80) {
    cp = (cp << 6) | (p[j] & 0x3F);
    ++j;
    ++got;
    // Overlongs, surrogates and values past U+10FFFF are known by the second byte; the
    // lead byte alone is then the broken prefix.
    if (got == 1 && ((extra == 2 && cp < 0x20) || (extra == 2 && cp >= 0x360 && cp <= 0x37F) ||
                     (extra == 3 && (cp < 0x10 || cp > 0x10F)))) {
      j = i + 1;
      break;
    }
  }
  if (got < extra || cp < min) {
    *o++ = 0xFFFD;
    i = j > i + 1 ? j : i + 1;
    return o;
  }
  if (cp >= 0x10000) {
    cp -= 0x10000;
    *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    *o++ = static_cast<char16_t>(cp);
  }
  i = j;
  return o;
}

}  // namespace

char16_t* DecodeScalar(std::string_view in, char16_t* o) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      *o++ = p[i++];
      continue;
    }
    o = Sequence(p, n, i, o);
  }
  return o;
}

#if defined(__SSE2__)

char16_t* Decode(std::string_view in, char16_t* o) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  while (i < n) {
    // Pages are mostly ASCII: sixteen bytes at a time are widened while their high bits are
    // clear. The output never runs ahead of the input (o - start <= i), so all sixteen units
    // fit even when only a prefix of them is ASCII; the rest is written over afterwards.
    while (i + 16 <= n) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
      if (high & 1u) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, zero));
      const std::size_t ascii = high ? static_cast<std::size_t>(std::countr_zero(high)) : 16;
      o += ascii;
      i += ascii;
      if (high) break;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      *o++ = p[i++];
      continue;
    }
    o = Sequence(p, n, i, o);
  }
  return o;
}

#else

char16_t* Decode(std::string_view in, char16_t* out) { return DecodeScalar(in, out); }

#endif

std::size_t IncompleteTail(std::string_view in) {
  const std::size_t n = in.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(in[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    return need > back ? back : 0;
  }
  return 0;
}

}  // namespace kelvaro::utf8
