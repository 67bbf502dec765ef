// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A pasted wish list: which keywords each clipboard text gives.
#include "search/WishList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One table row: the clipboard text as pasted and the keywords WishListKeywords must return for
// it, in the order the lines appear; the name labels the generated test.
struct WishListCase {
  const char* name;
  std::u16string text;
  std::vector<std::u16string> keywords;
  // Failures print just the row name rather than the UTF-16 fields.
  friend void PrintTo(const WishListCase& c, std::ostream* os) { *os << c.name; }
};

class WishList : public ::testing::TestWithParam<WishListCase> {};

// Each of CR, LF and CRLF ends a line, empty lines are dropped, and blanks and tabs inside a line
// stay as they are.
TEST_P(WishList, GivesEachNonEmptyLineAsItReads) {
  const WishListCase& c = GetParam();
  // 8 caps each keyword's length: in LongLineCut "Pixel Piracy" keeps its first 8 code units,
  // "Pixel Pi".
  EXPECT_EQ(kelvaro::search::WishListKeywords(c.text, 8), c.keywords);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WishList,
    ::testing::Values(
        WishListCase{"Empty", u"", {}},
        WishListCase{"OneLineNoBreak", u"Terraria", {u"Terraria"}},
        WishListCase{"LineFeeds", u"Terraria\nInside\n", {u"Terraria", u"Inside"}},
        WishListCase{"WindowsLineEnds", u"Terraria\r\nInside\r\n", {u"Terraria", u"Inside"}},
        WishListCase{"OldMacLineEnds", u"Terraria\rInside", {u"Terraria", u"Inside"}},
        WishListCase{"EmptyLinesSkipped", u"\n\r\nTerraria\n\n\r\rInside\n\n", {u"Terraria", u"Inside"}},
        WishListCase{"BlanksAndTabsKept", u"  Limbo \n\tFez", {u"  Limbo ", u"\tFez"}},
        WishListCase{"LongLineCut", u"Pixel Piracy\nFez", {u"Pixel Pi", u"Fez"}},
        WishListCase{"OnlyBreaks", u"\r\n\n\r", {}},
        WishListCase{"Chinese", u"戴森球计划\n", {u"戴森球计划"}}),
    [](const ::testing::TestParamInfo<WishListCase>& info) { return std::string(info.param.name); });

}  // namespace
