// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/FriendScanner.h"
#include "tests/support/FriendRows.h"
#include "tests/support/Layout.h"
#include "tests/support/LiteralScanners.h"
#include "tests/support/Printers.h"
#include "tools/pages/Pages.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kelvaro {
namespace {

using testsupport::Layout;
using testsupport::Span;

TEST(FriendScanner, WorkedExampleByPositions) {
  const Text page = Layout(1000, {{101, u"friendBlock persona "},
                                  {141, u"\" href=\""},
                                  {180, u"\"></a"},
                                  {251, u"Content\">"},
                                  {266, u"<br>"},
                                  {401, u"friendSmallText"}});
  const FriendScan scan = ScanFriends(page);
  ASSERT_EQ(scan.rows.size(), 1u);
  EXPECT_EQ(scan.rows[0].profileUrl, Span(page, 149, 179));
  EXPECT_EQ(scan.rows[0].nickname, Span(page, 260, 265));
  // The source holds neither "in-game" nor "</": the status is the source itself.
  EXPECT_EQ(scan.rows[0].status, Span(page, 418, 457));
  EXPECT_EQ(scan.rest, Span(page, 441, 1000));
}

Text Block(TextView nickname, TextView address, TextView smallText) {
  return pages::FriendBlock({Text(nickname), Text(address), u"online", Text(smallText), u""}, 0);
}

struct FriendCase {
  const char* name;
  Text page;
  std::vector<FriendRow> rows;
  Text rest;
};

void PrintTo(const FriendCase& c, std::ostream* os) { *os << c.name; }

std::vector<FriendCase> FriendCases() {
  const std::vector<pages::Friend> three = {
      {u"小明", u"http://h/id/a", u"online", u"Online", u"Online"},
      {u"Bob", u"http://h/profiles/76561198000000001", u"offline", u"Last Online 3 days ago",
       u"Last Online 3 days ago"},
      {u"\r\n\t\tLi Lei", u"http://h/id/c", u"in-game", u"In-Game<br><span class=\"in-game\">X", u"Gaming"},
  };
  const Text threePage = pages::FriendPage(three);
  const Text orphanFirst = u"friendSmallText" + Text(30, u'.') + Block(u"A", u"u", u"On");
  const Text orphanClose = u"friendSmallText" + Text(10, u'.') + Block(u"A", u"u", u"On");
  return {
      {"EmptyPage", u"", {}, u""},
      {"NoBlockMarker", u"<p>friendSmallText\">Online</p>", {}, u"<p>friendSmallText\">Online</p>"},
      {"BlocksInPageOrder", threePage, testsupport::Rows(three),
       threePage.substr(threePage.rfind(u"friendSmallText") + 40)},
      // Without its marker the nickname starts at block position 9, inside the block marker.
      {"NicknameMarkerMissing",
       u"friendBlock persona ab<br>\"friendSmallText\">On</",
       {{u"ock persona ab", u"", u"On"}},
       u""},
      {"NicknameEndMissing",
       u"friendBlock persona Content\">ab friendSmallText\">On</",
       {{u"", u"", u"On"}},
       u""},
      {"NicknameEndRightAfterMarker",
       u"friendBlock persona Content\"><br>friendSmallText\">x</",
       {{u"", u"", u"x"}},
       u""},
      {"OnlyFirstNicknameEndCounts",
       u"friendBlock persona <br>Content\">ab<br>friendSmallText\">x</",
       {{u"", u"", u"x"}},
       u""},
      {"AddressMarkerMissing",
       u"friendBlock persona xy\"></a friendSmallText\">x</",
       {{u"", u"lock persona xy", u"x"}},
       u""},
      {"AddressEndMissing",
       u"friendBlock persona \" href=\"xy friendSmallText\">x</",
       {{u"", u"", u"x"}},
       u""},
      {"AddressEndRightAfterMarker",
       u"friendBlock persona \" href=\"\"></a friendSmallText\">x</",
       {{u"", u"", u"x"}},
       u""},
      // The cells' markers in other orders, and again after their cell is complete: only
      // each marker's first occurrence in the block counts.
      {"NicknameBeforeAddress",
       u"friendBlock persona Content\">ab<br>\" href=\"u\"></a friendSmallText\">x</",
       {{u"ab", u"u", u"x"}},
       u""},
      {"AddressMarkersAgainAfterAddress",
       u"friendBlock persona \" href=\"u\"></a\" href=\"v\"></a "
       u"Content\">ab<br>Content\">cd<br>friendSmallText\">x</",
       {{u"ab", u"u", u"x"}},
       u""},
      {"NicknameEndBeforeAddressCounts",
       u"friendBlock persona <br>\" href=\"u\"></a Content\">ab<br>friendSmallText\">x</",
       {{u"", u"u", u"x"}},
       u""},
      // A "friendSmallText" before the block: an empty row from the text after it; the cut
      // stops short of the block, which gives its own row next...
      {"SmallTextBeforeBlockThenBlock",
       orphanFirst,
       {{u"", u"", Slice(orphanFirst, 18, 40)}, {u"A", u"u", u"On"}},
       orphanFirst.substr(orphanFirst.rfind(u"friendSmallText") + 40)},
      // ...unless the cut reaches into the block marker, which loses that block.
      {"SmallTextBeforeBlockCutsIt",
       orphanClose,
       {{u"", u"", Slice(orphanClose, 18, 40)}},
       orphanClose.substr(40)},
  };
}

class FriendPages : public ::testing::TestWithParam<FriendCase> {};

TEST_P(FriendPages, RowsAndRest) {
  const FriendCase& c = GetParam();
  const FriendScan scan = ScanFriends(c.page);
  EXPECT_EQ(scan.rows, c.rows);
  EXPECT_EQ(scan.rest, c.rest);
  EXPECT_EQ(scan, literal::Friends(c.page));
}

INSTANTIATE_TEST_SUITE_P(FriendScanner, FriendPages, ::testing::ValuesIn(FriendCases()),
                         [](const ::testing::TestParamInfo<FriendCase>& info) { return info.param.name; });

// No "friendSmallText" anywhere: empty blocks, status from positions 17 to 56 of each rest,
// and every cut takes exactly 39 code units until the block marker is gone.
TEST(FriendScanner, RunWithoutSmallText) {
  const Text page = Layout(1000, {{500, u"friendBlock persona "}});
  std::vector<FriendRow> rows;
  for (std::size_t i = 0; i < 13; ++i) rows.push_back({u"", u"", Span(page, 39 * i + 17, 39 * i + 56)});
  EXPECT_EQ(ScanFriends(page), (FriendScan{rows, Span(page, 508, 1000)}));
}

// The rest stays at the buffer a row's pass started from until the next row is asked for,
// so a row that fails to be put in place leaves the buffer as before its pass.
TEST(FriendScanner, RestIsTheBufferBeforeTheLatestRowsCut) {
  const Text page = Block(u"A", u"a", u"On") + Block(u"B", u"b", u"Off") + u"tail";
  const Text afterFirst = page.substr(page.find(u"friendSmallText") + 40);
  FriendScanner scanner(page);
  FriendRow row;
  ASSERT_TRUE(scanner.next(row));
  EXPECT_EQ(row.nickname, u"A");
  EXPECT_EQ(scanner.rest(), page);
  ASSERT_TRUE(scanner.next(row));
  EXPECT_EQ(row.nickname, u"B");
  EXPECT_EQ(scanner.rest(), afterFirst);
  EXPECT_FALSE(scanner.next(row));
  EXPECT_EQ(row.nickname, u"B");
  EXPECT_EQ(scanner.rest(), literal::Friends(page).rest);
  EXPECT_FALSE(scanner.next(row));
  EXPECT_EQ(scanner.rest(), literal::Friends(page).rest);
}

struct StatusCase {
  const char* name;
  Text source;
  Text status;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusSources : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusSources, Status) {
  const StatusCase& c = GetParam();
  EXPECT_EQ(AnalysisStatus(c.source), c.status);
  EXPECT_EQ(AnalysisStatus(c.source), literal::Status(c.source));
}

INSTANTIATE_TEST_SUITE_P(
    AnalysisStatus, StatusSources,
    ::testing::Values(StatusCase{"InGameAnywhere", u"In-Game<br><span class=\"in-game\">", u"Gaming"},
                      StatusCase{"InGameAfterClose", u"Online</span> in-game", u"Gaming"},
                      StatusCase{"InGameOnly", u"in-game", u"Gaming"},
                      StatusCase{"BeginsWithClose", u"</span>Online", u""},
                      StatusCase{"TextBeforeClose", u"Online</span></div>", u"Online"},
                      StatusCase{"BlanksAndBreaksKept", u"\r\n\t\t Online </span>", u"\r\n\t\t Online "},
                      StatusCase{"FirstCloseCounts", u"a</b</c", u"a"},
                      StatusCase{"OtherCapitalsAreNotInGame", u"In-Game", u"In-Game"},
                      StatusCase{"OpenCaseVerbatim", u"Last Online 253 days, 7 hours, 12 mins ago",
                                 u"Last Online 253 days, 7 hours, 12 mins ago"},
                      StatusCase{"OpenCaseLoneLessThan", u"a<b /c", u"a<b /c"},
                      StatusCase{"InGameEndsTheSource", Text(33, u'.') + u"in-game", u"Gaming"},
        StatusCase{"CloseEndsTheSource", Text(38, u'.') + u"</", Text(38, u'.')},
        StatusCase{"LessThanEndsTheSource", Text(39, u'.') + u"<", Text(39, u'.') + u"<"},
        StatusCase{"LongerThanAnySource", Text(60, u'x') + u"</b>", Text(60, u'x')},
        StatusCase{"Empty", u"", u""}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// Sources of every length up to past the scanner's width, with each piece that decides the
// status at every place: the status follows the rules wherever the piece stands.
TEST(AnalysisStatus, AgreesWithTheRulesAtEveryPlace) {
  const Text pieces[] = {u"in-game", u"</", u"-", u"<", u"/", u"n-game", u"in-gam", u"\u4E2D-\u2D3C"};
  for (std::size_t length = 0; length <= 56; ++length)
    for (const Text& piece : pieces)
      for (std::size_t at = 0; at + piece.size() <= length; ++at) {
        Text source(length, u'i');
        source.replace(at, piece.size(), piece);
        EXPECT_EQ(AnalysisStatus(source), literal::Status(source)) << length << " " << at;
        // Two pieces: an earlier close, then the piece.
        if (at >= 2) {
          source.replace(0, 2, u"</");
          EXPECT_EQ(AnalysisStatus(source), literal::Status(source)) << length << " " << at << " after a close";
        }
      }
}

}  // namespace
}  // namespace kelvaro
