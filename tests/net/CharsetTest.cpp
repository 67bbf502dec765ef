#include <gtest/gtest.h>

#include "net/Charset.h"
#include "tests/net/UnderWine.h"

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
      {"text/html; charset=euc-jp", "\xC6\xFC\xCB\xDC", u"\u65e5\u672c"},
      {"text/html; charset=big5", "\xA4\xA4\xA4\xE5", u"\u4e2d\u6587"},
      {"text/html; charset=euc-kr", "\xC7\xD1\xB1\xB9", u"\ud55c\uad6d"},
      {"text/html; charset=koi8-r", "\xF0\xD2\xC9", u"\u041f\u0440\u0438"},
      {"text/html; charset=iso-8859-7", "\xE1\xE2", u"\u03b1\u03b2"},
      {"text/html; charset=utf-16be", std::string("\0A\xD8\x3D\xDE\x00", 6), u"A\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeBody(c.bytes, c.type), c.want) << c.type;
}

TEST(CharsetTest, DecodesGb18030) {
  if (UnderWine()) GTEST_SKIP() << "Wine 8 has no code page 54936 (GB18030); Windows has";
  EXPECT_EQ(DecodeBody("\x81\x30\x81\x30\xA8\xA6\x94\x39\xFC\x36", "text/html; charset=gb18030"),
            u"\u0080\u00e9\U0001F600");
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
      {"text/html; charset=gb18030", "a\x81\x30\x81\x30\xD6\xD0\x94\x39\xFC\x36 \x81"},
      {"text/html; charset=euc-jp", "\xC6\xFC\x8E\xB1 \xCB"},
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
