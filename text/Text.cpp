#include "text/Text.h"

#include <algorithm>
#include <functional>

namespace kelvaro {

std::ptrdiff_t Position(TextView pattern, TextView text) {
  if (pattern.empty() || text.empty()) return 0;
  const auto at = text.find(pattern);
  return at == TextView::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

TextView SliceView(TextView text, std::ptrdiff_t index, std::ptrdiff_t count) {
  const auto length = static_cast<std::ptrdiff_t>(text.size());
  if (count < 0 || index > length) return {};
  if (index < 1) index = 1;
  const std::ptrdiff_t start = index - 1;
  const std::ptrdiff_t take = std::min(count, length - start);
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(take));
}

Text Slice(TextView text, std::ptrdiff_t index, std::ptrdiff_t count) {
  return Text(SliceView(text, index, count));
}

Text FromUtf8(std::string_view in) {
  Text out;
  out.reserve(in.size());
  const auto n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // Take continuation bytes as far as they are valid; a broken sequence yields one
    // U+FFFD for its valid prefix and scanning resumes at the first offending byte.
    std::size_t j = i + 1;
    int got = 0;
    while (got < extra && j < n && (static_cast<unsigned char>(in[j]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<unsigned char>(in[j]) & 0x3F);
      ++j;
      ++got;
      // Reject overlongs, surrogates and values past U+10FFFF as early as the second byte.
      if (got == 1) {
        if ((extra == 2 && cp < 0x20) || (extra == 2 && cp >= 0x360 && cp <= 0x37F) ||
            (extra == 3 && (cp < 0x10 || cp > 0x10F))) {
          j = i + 1;
          break;
        }
      }
    }
    if (got < extra || cp < min) {
      out.push_back(0xFFFD);
      i = std::max(j, i + 1);
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
  return out;
}

std::string ToUtf8(TextView in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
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

Text NumberText(long long value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

}  // namespace kelvaro
