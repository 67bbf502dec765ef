// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

namespace kelvaro::utf8 {
namespace {

std::u16string Fast(std::string_view in) {
  std::u16string out(in.size(), u'\0');
  out.resize(static_cast<std::size_t>(Decode(in, out.data()) - out.data()));
  return out;
}

std::u16string Scalar(std::string_view in) {
  std::u16string out(in.size(), u'\0');
  out.resize(static_cast<std::size_t>(DecodeScalar(in, out.data()) - out.data()));
  return out;
}

struct Sample {
  const char* name;
  std::string bytes;
};
void PrintTo(const Sample& row, std::ostream* os) { *os << row.name; }

class FastPathTest : public testing::TestWithParam<Sample> {};

// Every cut of the sample, from any start to any end, so that each byte and each broken
// sequence meets every position of a sixteen-byte block and every end of the input.
TEST_P(FastPathTest, MatchesScalarOnEveryCut) {
  const std::string_view bytes = GetParam().bytes;
  for (std::size_t a = 0; a <= bytes.size(); ++a)
    for (std::size_t b = a; b <= bytes.size(); ++b)
      ASSERT_EQ(Fast(bytes.substr(a, b - a)), Scalar(bytes.substr(a, b - a))) << "bytes " << a << " to " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FastPathTest,
    testing::Values(
        Sample{"AsciiAroundChinese", "<div class=\"friendBlock\">\xE5\xA5\xBD\xE5\x8F\x8B</a> Online</div>\n"},
        Sample{"AsciiAroundEmoji", "0123456789abcdef\xF0\x9F\x98\x80" "0123456789abcdef\xF0\x9F\x98\x80xyz"},
        Sample{"BrokenSequences", "abcdefghijklmnop\xE4\xB8" "qrstuvwxyz012345\xFF\xC3" "6789ABCDEFGHIJ\xED\xA0\x80KLMN"},
        Sample{"StrayContinuations", "0123456789abcde\x80\xBF\x80" "0123456789abcdef\xF4\x90\x80\x80z"},
        Sample{"Latin1Bytes", "caf\xE9 au lait, cr\xE8me br\xFBl\xE9" "e, na\xEFve fa\xE7" "ade"}),
    [](const auto& info) { return std::string(info.param.name); });

// Random bytes: ASCII runs of any length between lead, continuation and invalid bytes.
TEST(FastPathTest, MatchesScalarOnRandomBytes) {
  std::mt19937 random(20240611);
  const unsigned char odd[] = {0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0xC0};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const auto length = random() % 160;
    while (bytes.size() < length) {
      const auto kind = random() % 4;
      if (kind == 0) bytes += static_cast<char>(odd[random() % sizeof odd]);
      else if (kind == 1) bytes += static_cast<char>(random() % 256);
      else bytes.append(random() % 40, static_cast<char>('a' + random() % 26));
    }
    ASSERT_EQ(Fast(bytes), Scalar(bytes)) << "round " << round;
  }
}

}  // namespace
}  // namespace kelvaro::utf8
