#include "text/Text.h"

#include <gtest/gtest.h>

using kelvaro::FromUtf8;
using kelvaro::Position;
using kelvaro::Slice;
using kelvaro::Text;
using kelvaro::ToUtf8;

TEST(Text, PositionTable) {
  struct Case { const char16_t* pattern; const char16_t* text; std::ptrdiff_t want; };
  const Case cases[] = {
      {u"a", u"abc", 1},       {u"c", u"abc", 3},    {u"bc", u"abcbc", 2},
      {u"x", u"abc", 0},       {u"", u"abc", 0},     {u"a", u"", 0},
      {u"", u"", 0},           {u"A", u"abc", 0},    {u"abcd", u"abc", 0},
      {u"abc", u"abc", 1},     {u"好友", u"的好友列表", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Position(c.pattern, c.text), c.want) << ToUtf8(c.pattern) << " in " << ToUtf8(c.text);
}

TEST(Text, SliceTable) {
  struct Case { std::ptrdiff_t index, count; const char16_t* want; };
  const Text t = u"abcdef";
  const Case cases[] = {
      {1, 2, u"ab"},  {-1, 2, u"ab"}, {0, 3, u"abc"}, {-100, 1, u"a"}, {3, 2, u"cd"},
      {5, 10, u"ef"}, {6, 1, u"f"},   {7, 1, u""},    {100, 5, u""},   {2, -1, u""},
      {2, 0, u""},    {1, 6, u"abcdef"}, {-5, 100, u"abcdef"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Slice(t, c.index, c.count), Text(c.want)) << c.index << "," << c.count;
  EXPECT_EQ(Slice(u"", 1, 5), Text());
  EXPECT_EQ(Slice(u"", -1, 5), Text());
}

TEST(Text, Utf8RoundTripAndRepair) {
  const Text mixed = u"Kelvaro 好友 \U0001F600 end";
  EXPECT_EQ(FromUtf8(ToUtf8(mixed)), mixed);
  struct Case { std::string bytes; Text want; };
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},            // invalid lead byte
      {"\xE5\xA5", u"\uFFFD"},               // cut sequence at the end
      {"\xE5\xA5x", u"\uFFFDx"},             // cut sequence before ASCII
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.bytes), c.want);
  EXPECT_EQ(ToUtf8(Text(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
}
