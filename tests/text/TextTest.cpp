// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace kelvaro {
namespace {

// Names each instantiated case after its row's name field, for any row type that has one.
const auto kRowName = [](const auto& info) { return std::string(info.param.name); };

// want is the 1-based index of the pattern's first occurrence and 0 when there is none, so an
// empty pattern also gives 0, even in empty text.
struct PositionRow {
  const char* name;
  const char16_t* pattern;
  const char16_t* text;
  std::ptrdiff_t want;
};
void PrintTo(const PositionRow& row, std::ostream* os) { *os << row.name; }

class PositionTest : public testing::TestWithParam<PositionRow> {};

// Position takes the pattern first and the text second.
TEST_P(PositionTest, FindsTheFirstOccurrence) {
  EXPECT_EQ(Position(GetParam().pattern, GetParam().text), GetParam().want);
}

// In the Chinese row each CJK character is one code unit, so 好友 in 的好友列表 stands at 2.
INSTANTIATE_TEST_SUITE_P(
    Text, PositionTest,
    testing::Values(PositionRow{"AtStart", u"a", u"abc", 1}, PositionRow{"AtEnd", u"c", u"abc", 3},
                    PositionRow{"FirstOfTwo", u"bc", u"abcbc", 2}, PositionRow{"Absent", u"x", u"abc", 0},
                    PositionRow{"EmptyPattern", u"", u"abc", 0}, PositionRow{"EmptyText", u"a", u"", 0},
                    PositionRow{"BothEmpty", u"", u"", 0}, PositionRow{"CaseMatters", u"A", u"abc", 0},
                    PositionRow{"LongerThanText", u"abcd", u"abc", 0}, PositionRow{"Whole", u"abc", u"abc", 1},
                    PositionRow{"Chinese", u"好友", u"的好友列表", 2}),
    kRowName);

// index is 1-based and count is a length. An index below 1 counts as 1 without shortening the
// count (-1, 2 gives "ab"); a count running past the end stops there; a zero or negative count, or
// an index past the end, gives empty text.
struct SliceRow {
  const char* name;
  const char16_t* text;
  std::ptrdiff_t index, count;
  const char16_t* want;
};
void PrintTo(const SliceRow& row, std::ostream* os) { *os << row.name; }

class SliceTest : public testing::TestWithParam<SliceRow> {};

TEST_P(SliceTest, Cuts) {
  EXPECT_EQ(Slice(GetParam().text, GetParam().index, GetParam().count), Text(GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(
    Text, SliceTest,
    testing::Values(SliceRow{"Start", u"abcdef", 1, 2, u"ab"}, SliceRow{"IndexBelowOne", u"abcdef", -1, 2, u"ab"},
                    SliceRow{"IndexZero", u"abcdef", 0, 3, u"abc"}, SliceRow{"FarBelowOne", u"abcdef", -100, 1, u"a"},
                    SliceRow{"Middle", u"abcdef", 3, 2, u"cd"}, SliceRow{"PastTheEnd", u"abcdef", 5, 10, u"ef"},
                    SliceRow{"LastUnit", u"abcdef", 6, 1, u"f"}, SliceRow{"JustBeyond", u"abcdef", 7, 1, u""},
                    SliceRow{"FarBeyond", u"abcdef", 100, 5, u""}, SliceRow{"NegativeCount", u"abcdef", 2, -1, u""},
                    SliceRow{"ZeroCount", u"abcdef", 2, 0, u""}, SliceRow{"Whole", u"abcdef", 1, 6, u"abcdef"},
                    SliceRow{"AllFromBelow", u"abcdef", -5, 100, u"abcdef"}, SliceRow{"EmptyText", u"", 1, 5, u""},
                    SliceRow{"EmptyTextBelowOne", u"", -1, 5, u""}),
    kRowName);

// One row type serves both directions: in Mixed, bytes and text encode each other, while the
// repair rows are only read from bytes to text.
struct Utf8Row {
  const char* name;
  std::string bytes;
  Text text;
};
void PrintTo(const Utf8Row& row, std::ostream* os) { *os << row.name; }

class FromUtf8Test : public testing::TestWithParam<Utf8Row> {};

// Invalid input becomes U+FFFD. A truncated sequence gives one (E5 A5 gives one), but overlong
// forms, encoded surrogates and values above U+10FFFF give one per byte (E0 80 AF gives three).
TEST_P(FromUtf8Test, ReadsAndRepairs) { EXPECT_EQ(FromUtf8(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Text, FromUtf8Test,
    testing::Values(Utf8Row{"Mixed", "Kelvaro \xE5\xA5\xBD\xE5\x8F\x8B \xF0\x9F\x98\x80 end", u"Kelvaro 好友 \U0001F600 end"},
                    Utf8Row{"LongAsciiRuns", "0123456789abcdefghij\xC3\xA9klmnopqrstuvwxyz0123456789",
                            u"0123456789abcdefghij\u00e9klmnopqrstuvwxyz0123456789"},
                    Utf8Row{"InvalidLeadByte", "a\xFF" "b", u"a\uFFFDb"},
                    Utf8Row{"StrayContinuations", "\x80\xBF", u"\uFFFD\uFFFD"},
                    Utf8Row{"CutAtTheEnd", "\xE5\xA5", u"\uFFFD"},
                    Utf8Row{"CutBeforeAscii", "\xE5\xA5x", u"\uFFFDx"},
                    Utf8Row{"FourByteCutBeforeAscii", "\xF0\x9F\x98x", u"\uFFFDx"},
                    Utf8Row{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    Utf8Row{"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Row{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Row{"AboveMaximum", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}),
    kRowName);

// Writing reuses the rows; a lone surrogate, high or low, is written as EF BF BD, U+FFFD.
class ToUtf8Test : public testing::TestWithParam<Utf8Row> {};

TEST_P(ToUtf8Test, Writes) { EXPECT_EQ(ToUtf8(GetParam().text), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    Text, ToUtf8Test,
    testing::Values(Utf8Row{"Mixed", "Kelvaro \xE5\xA5\xBD\xE5\x8F\x8B \xF0\x9F\x98\x80 end", u"Kelvaro 好友 \U0001F600 end"},
                    Utf8Row{"LoneHighSurrogate", "\xEF\xBF\xBD" "a", Text{char16_t(0xD800), u'a'}},
                    Utf8Row{"LoneLowSurrogate", "\xEF\xBF\xBD", Text(1, char16_t(0xDC00))}),
    kRowName);

}  // namespace
}  // namespace kelvaro

// The fast search for one code unit finds what a plain search finds, wherever it stands.
TEST(FindUnit, AgreesWithAPlainSearchAtEveryPlace) {
  // Every length up to 40 with the first NUL at each place, and at == length for a text holding
  // none.
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      kelvaro::Text text(length, u'\xFF00');  // the same low byte as NUL: only whole units count
      if (at < length) text[at] = u'\0';
      // A second NUL three units on checks that FindUnit returns the first, not any.
      if (at + 3 < length) text[at + 3] = u'\0';  // a later one is not the first
      // The expected result includes npos when no NUL is present, since it comes straight from
      // std::u16string::find.
      EXPECT_EQ(kelvaro::FindUnit(text, u'\0'), text.find(u'\0')) << length << " " << at;
    }
  }
  // Unlike Position, FindUnit gives a 0-based index: 中 in "ab中c" is at 2.
  EXPECT_EQ(kelvaro::FindUnit(u"ab中c", u'中'), 2u);
}
