#include <gtest/gtest.h>

#include "net/Charset.h"

namespace kelvaro::net {
namespace {

TEST(CharsetTest, FindsTheParameter) {
  const std::pair<std::string, std::string> cases[] = {
      {"text/html; charset=UTF-8", "utf-8"},
      {"text/html;CHARSET=\"gbk\"", "gbk"},
      {"text/html; q=\"a;charset=x\"; Charset = Shift_JIS ", "shift_jis"},
      {"text/html", ""},
      {"", ""},
      {"application/json; charset=\"ut\\f-8\"", "utf-8"},
  };
  for (const auto& [type, want] : cases) EXPECT_EQ(CharsetOf(type), want) << type;
}

TEST(CharsetTest, Decodes) {
  struct Case {
    const char* type;
    std::string bytes;
    Text want;
  };
  const Case cases[] = {
      {"text/html; charset=utf-8", "a\xE4\xB8\xAD\xF0\x9F\x98\x80", u"a\u4e2d\U0001F600"},
      {"text/html; charset=utf-8", "a\xFF" "b\xE4\xB8" "c\xC3", u"a\uFFFDb\uFFFDc\uFFFD"},
      {"text/html; charset=iso-8859-1", "caf\xE9", u"caf\u00e9"},
      {"text/html", "caf\xE9", u"caf\u00e9"},
      {"text/html; charset=no-such-charset", "caf\xE9", u"caf\u00e9"},
      {"text/html; charset=\"x//TRANSLIT\"", "caf\xE9", u"caf\u00e9"},
      {"text/html; charset=gbk", "\xD6\xD0\xCE\xC4", u"\u4e2d\u6587"},
      {"text/html; charset=Shift_JIS", "\x93\xFA\x96\x7B", u"\u65e5\u672c"},
      {"text/html; charset=windows-1252", "\x80", u"\u20ac"},
      {"text/html; charset=utf-16", std::string("\xFF\xFE" "A\0", 4), u"A"},
      {"text/html; charset=us-ascii", "a\xFFz", u"a\uFFFDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeBody(c.bytes, c.type), c.want) << c.type;
}

}  // namespace
}  // namespace kelvaro::net

namespace kelvaro::net {
namespace {

TEST(CharsetTest, Utf8MatchesTheTextCoreOnAnyBytes) {
  // Deterministic pseudo-random byte strings biased towards UTF-8 lead and continuation bytes.
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  const unsigned char picks[] = {0x41, 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xA0, 0x9F, 0x90, 0xC0};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(next() % 12);
    for (int k = 0; k < length; ++k) bytes += static_cast<char>(next() % 2 ? picks[next() % sizeof picks] : next());
    ASSERT_EQ(DecodeBody(bytes, "text/html; charset=utf-8"), FromUtf8(bytes)) << round;
  }
}

}  // namespace
}  // namespace kelvaro::net

namespace kelvaro::net {
namespace {

TEST(CharsetTest, PiecesDecodeAsTheWhole) {
  const std::pair<const char*, std::string> cases[] = {
      {"text/html; charset=utf-8", "a\xE4\xB8\xAD\xF0\x9F\x98\x80\xE4\xB8" "b\xFF\xC3\xA9\xE0\x80\xED\xA0\x80z\xF0\x9F"},
      {"text/html; charset=gbk", "a\xD6\xD0\xCE\xC4 b\xD6"},
      {"text/html; charset=shift_jis", "\x93\xFA\x96\x7B x \x93"},
      {"text/html; charset=utf-16", std::string("\xFF\xFE" "A\0\x3D\xD8\x00\xDE" "B", 9)},
      {"text/html; charset=iso-2022-jp", "a\x1B$B$\"\x1B(Bz"},
      {"text/html", "caf\xE9"},
  };
  for (const auto& [type, bytes] : cases) {
    const Text whole = DecodeBody(bytes, type);
    for (std::size_t a = 0; a <= bytes.size(); ++a)
      for (std::size_t b = a; b <= bytes.size(); ++b) {
        auto d = MakeDecoder(type);
        d->append(std::string_view(bytes).substr(0, a));
        d->append(std::string_view(bytes).substr(a, b - a));
        d->append(std::string_view(bytes).substr(b));
        ASSERT_EQ(d->finish(), whole) << type << " split at " << a << ", " << b;
      }
  }
}

}  // namespace
}  // namespace kelvaro::net
