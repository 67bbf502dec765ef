// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/Utf8.h"

namespace kelvaro {

std::ptrdiff_t Position(TextView pattern, TextView text) {
  // Checked first because find of an empty pattern succeeds at 0, which would give 1; otherwise
  // the 0-based hit is shifted up by one, so finding u"b" in u"abc" gives 2.
  if (pattern.empty() || text.empty()) return 0;
  const auto at = text.find(pattern);
  return at == TextView::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

Text Slice(TextView text, std::ptrdiff_t index, std::ptrdiff_t count) {
  return Text(SliceView(text, index, count));
}

Text FromUtf8(std::string_view in) {
  // Decode writes at most one unit per input byte, so in.size() units is always enough; the resize
  // keeps only what it wrote.
  Text out(in.size(), u'\0');
  out.resize(static_cast<std::size_t>(utf8::Decode(in, out.data()) - out.data()));
  return out;
}

std::string ToUtf8(TextView in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    // A high surrogate directly followed by a low one joins into one code point: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then skips the low unit.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::size_t FindUnit(TextView text, char16_t unit) {
  const char16_t* const t = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
  // Each equal 16-bit unit sets two mask bits, so half the index of the lowest set bit is the
  // unit's offset: mask 0x30 means unit 2.
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)); hits != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits))) / 2;
  }
#endif
  // Finishes the last fewer-than-eight units, or the whole text where SSE2 is not there.
  for (; i < n; ++i)
    if (t[i] == unit) return i;
  return TextView::npos;
}

Text NumberText(long long value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

}  // namespace kelvaro
