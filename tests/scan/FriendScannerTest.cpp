#include "scan/FriendScanner.h"
#include "tests/scan/LiteralScanners.h"
#include "tests/scan/ScanTestSupport.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

using testing::Layout;
using testing::Span;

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

// A block as the older friend page wrote it.
Text Block(TextView nickname, TextView address, TextView smallText) {
  return Text(u"<div class=\"friendBlock persona online\" data-miniprofile=\"1\">\n"
              u"<a class=\"friendBlockLinkOverlay\" href=\"") +
         Text(address) + u"\"></a>\n<div class=\"friendBlockContent\">" + Text(nickname) +
         u"<br>\n<span class=\"friendSmallText\">" + Text(smallText) +
         u"</span>\n</div>\n</div>\n";
}

struct FriendCase {
  const char* name;
  Text page;
  std::vector<FriendRow> rows;
  Text rest;
};

std::vector<FriendCase> FriendCases() {
  const Text three = u"<html>" + Block(u"小明", u"http://h/id/a", u"Online") +
                     Block(u"Bob", u"http://h/profiles/76561198000000001", u"Last Online 3 days ago") +
                     Block(u"\r\n\t\tLi Lei", u"http://h/id/c", u"In-Game<br><span class=\"in-game\">X") +
                     u"</body>";
  const Text orphanFirst = u"friendSmallText" + Text(30, u'.') + Block(u"A", u"u", u"On");
  const Text orphanClose = u"friendSmallText" + Text(10, u'.') + Block(u"A", u"u", u"On");
  return {
      {"EmptyPage", u"", {}, u""},
      {"NoBlockMarker", u"<p>friendSmallText\">Online</p>", {}, u"<p>friendSmallText\">Online</p>"},
      {"BlocksInPageOrder", three,
       {{u"小明", u"http://h/id/a", u"Online"},
        {u"Bob", u"http://h/profiles/76561198000000001", u"Last Online 3 days ago"},
        {u"\r\n\t\tLi Lei", u"http://h/id/c", u"Gaming"}},
       three.substr(three.rfind(u"friendSmallText") + 40)},
      // Without its marker the nickname starts at block position 9, inside the block marker.
      {"NicknameMarkerMissing", u"friendBlock persona ab<br>\"friendSmallText\">On</",
       {{u"ock persona ab", u"", u"On"}}, u""},
      {"NicknameEndMissing", u"friendBlock persona Content\">ab friendSmallText\">On</",
       {{u"", u"", u"On"}}, u""},
      {"NicknameEndRightAfterMarker", u"friendBlock persona Content\"><br>friendSmallText\">x</",
       {{u"", u"", u"x"}}, u""},
      {"OnlyFirstNicknameEndCounts", u"friendBlock persona <br>Content\">ab<br>friendSmallText\">x</",
       {{u"", u"", u"x"}}, u""},
      {"AddressMarkerMissing", u"friendBlock persona xy\"></a friendSmallText\">x</",
       {{u"", u"lock persona xy", u"x"}}, u""},
      {"AddressEndMissing", u"friendBlock persona \" href=\"xy friendSmallText\">x</",
       {{u"", u"", u"x"}}, u""},
      {"AddressEndRightAfterMarker", u"friendBlock persona \" href=\"\"></a friendSmallText\">x</",
       {{u"", u"", u"x"}}, u""},
      // A "friendSmallText" before the block: an empty row from the text after it; the cut
      // stops short of the block, which gives its own row next.
      {"SmallTextBeforeBlockThenBlock", orphanFirst,
       {{u"", u"", Slice(orphanFirst, 18, 40)}, {u"A", u"u", u"On"}},
       orphanFirst.substr(orphanFirst.rfind(u"friendSmallText") + 40)},
      // ...unless the cut reaches into the block marker, which loses that block.
      {"SmallTextBeforeBlockCutsIt", orphanClose,
       {{u"", u"", Slice(orphanClose, 18, 40)}}, orphanClose.substr(40)},
  };
}

TEST(FriendScanner, Cases) {
  for (const FriendCase& c : FriendCases()) {
    SCOPED_TRACE(c.name);
    const FriendScan scan = ScanFriends(c.page);
    EXPECT_EQ(scan.rows, c.rows);
    EXPECT_EQ(scan.rest, c.rest);
    EXPECT_EQ(scan, literal::Friends(c.page));
  }
}

// No "friendSmallText" anywhere: empty blocks, status from positions 17 to 56 of each rest,
// and every cut takes exactly 39 code units until the block marker is gone.
TEST(FriendScanner, RunWithoutSmallText) {
  const Text page = Layout(1000, {{500, u"friendBlock persona "}});
  const FriendScan scan = ScanFriends(page);
  ASSERT_EQ(scan.rows.size(), 13u);
  for (std::size_t i = 0; i < scan.rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scan.rows[i], (FriendRow{u"", u"", Span(page, 39 * i + 17, 39 * i + 56)}));
  }
  EXPECT_EQ(scan.rest, Span(page, 508, 1000));
}

TEST(FriendScanner, RestIsTheBufferBeforeTheLatestRowsCut) {
  const Text page = Block(u"A", u"a", u"On") + Block(u"B", u"b", u"Off") + u"tail";
  const Text afterFirst = page.substr(page.find(u"friendSmallText") + 40);
  FriendScanner scanner(page);
  FriendRow row;
  EXPECT_EQ(scanner.rest(), page);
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

TEST(AnalysisStatus, Cases) {
  const std::vector<StatusCase> cases = {
      {"InGameAnywhere", u"In-Game<br><span class=\"in-game\">", u"Gaming"},
      {"InGameAfterClose", u"Online</span> in-game", u"Gaming"},
      {"InGameOnly", u"in-game", u"Gaming"},
      {"BeginsWithClose", u"</span>Online", u""},
      {"TextBeforeClose", u"Online</span></div>", u"Online"},
      {"BlanksAndBreaksKept", u"\r\n\t\t Online </span>", u"\r\n\t\t Online "},
      {"FirstCloseCounts", u"a</b</c", u"a"},
      {"OtherCapitalsAreNotInGame", u"In-Game", u"In-Game"},
      {"OpenCaseVerbatim", u"Last Online 253 days, 7 hours, 12 mins ago", u"Last Online 253 days, 7 hours, 12 mins ago"},
      {"OpenCaseLoneLessThan", u"a<b /c", u"a<b /c"},
      {"Empty", u"", u""},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnalysisStatus(c.source), c.status);
    EXPECT_EQ(AnalysisStatus(c.source), literal::Status(c.source));
  }
}

}  // namespace
}  // namespace kelvaro
