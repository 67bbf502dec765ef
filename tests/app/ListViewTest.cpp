// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The report-style list: rows, handles, sub-item bounds, the selection-change event and what a
// person sees and does with the shown list.
#include "app/toolkit/ListView.h"

#include "text/Text.h"
#include "text/TextBlocks.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kelvaro::Text;
using kelvaro::ui::ListIndexError;
using kelvaro::ui::ListItem;
using kelvaro::ui::ListView;

namespace {

ListView* ListWithRows(ListView& list, std::initializer_list<const char16_t*> captions) {
  list.Columns().Add(u"a");
  list.Columns().Add(u"b");
  for (const char16_t* caption : captions) {
    ListItem row = list.Items().Add();
    row.SetCaption(caption);
    row.SubItems().Add(Text(caption) + u"-0");
  }
  return &list;
}

std::string OutOfBoundsMessage(const ListItem& row, long long k) {
  try {
    (void)row.SubItems()[k];
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "no failure";
}

}  // namespace

TEST(ListView, RowsHoldWhatWasSet) {
  ListView list;
  ListItem row = list.Items().Add();
  EXPECT_EQ(row.Caption(), Text());
  EXPECT_EQ(row.SubItems().Count(), 0);
  row.SetCaption(u"昵称");
  row.SubItems().Add(u"");
  row.SubItems().Add(u"http://x/");
  EXPECT_EQ(list.Items().Count(), 1);
  EXPECT_EQ(list.Items()[0].Caption(), Text(u"昵称"));
  EXPECT_EQ(list.Items()[0].SubItems()[0], Text());
  EXPECT_EQ(list.Items()[0].SubItems()[1], Text(u"http://x/"));
  EXPECT_THROW(list.Items()[1], ListIndexError);
  EXPECT_THROW(list.Selected().Caption(), std::logic_error);  // no row selected: none
}

namespace {

// Reading sub-item k of a row that has subItems of them.
struct OutOfBounds {
  const char* name;
  int subItems;
  long long k;
  const char* message;
  friend void PrintTo(const OutOfBounds& o, std::ostream* os) { *os << o.name; }
};

class SubItemBoundsTest : public testing::TestWithParam<OutOfBounds> {};

}  // namespace

TEST_P(SubItemBoundsTest, FailsWithTheIndex) {
  ListView list;
  ListItem row = list.Items().Add();
  for (int i = 0; i < GetParam().subItems; ++i) row.SubItems().Add(u"cell");
  EXPECT_EQ(OutOfBoundsMessage(row, GetParam().k), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    ListView, SubItemBoundsTest,
    testing::Values(OutOfBounds{"JustPastTheLast", 2, 2, "List index out of bounds (2)"},
                    OutOfBounds{"FarPastTheLast", 2, 7, "List index out of bounds (7)"},
                    OutOfBounds{"Negative", 2, -1, "List index out of bounds (-1)"},
                    OutOfBounds{"RowWithoutSubItems", 0, 0, "List index out of bounds (0)"}),
    testing::PrintToStringParamName());

TEST(ListView, HandlesSurviveChangesElsewhereUntilTheirRowGoes) {
  ListView list;
  ListWithRows(list, {u"r0", u"r1", u"r2"});
  ListItem held = list.Items()[2];
  for (int i = 0; i < 3; ++i) list.Items().Add().SetCaption(u"more");
  list.Items()[0].Delete();  // the rows after it move up one place
  EXPECT_EQ(held.Index(), 1);
  EXPECT_EQ(list.Items()[1], held);
  held.SetCaption(u"changed");
  EXPECT_EQ(list.Items()[1].Caption(), Text(u"changed"));
  EXPECT_EQ(list.model()->data(list.model()->index(1, 0)).toString(), QStringLiteral("changed"));
  EXPECT_EQ(list.Items().Count(), 5);

  held.Delete();
  EXPECT_EQ(held.Index(), -1);
  EXPECT_FALSE(held.Selected());
  EXPECT_EQ(list.Items().Count(), 4);
  EXPECT_EQ(list.Items()[1].Caption(), Text(u"more"));

  ListItem other = list.Items()[0];
  list.Clear();
  EXPECT_EQ(list.Items().Count(), 0);
  EXPECT_EQ(other.Index(), -1);
  EXPECT_EQ(other.Caption(), Text(u"r1"));  // detached, still readable
}

TEST(ListView, ColumnWidthsAreKeptAcrossClearAndMayBeZero) {
  ListView list;
  list.Columns().Add(u"a");
  list.Columns().Add(u"b", 150);
  EXPECT_EQ(list.Columns()[0].Width(), 50);
  EXPECT_EQ(list.Columns()[1].Width(), 150);
  list.Columns()[0].SetWidth(0);
  EXPECT_EQ(list.Columns()[0].Width(), 0);
  list.Items().Add();
  list.Clear();
  EXPECT_EQ(list.Columns()[1].Width(), 150);
}

TEST(ListView, SelectionEventOncePerChangedRowDeselectedFirst) {
  ListView list;
  ListWithRows(list, {u"r0", u"r1", u"r2"});
  list.resize(300, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

  std::vector<std::string> events;
  list.OnSelectItem = [&](QObject* sender, ListItem item, bool selected) {
    EXPECT_EQ(sender, &list);
    EXPECT_EQ(item.Selected(), selected);
    events.push_back(kelvaro::ToUtf8(item.Caption()) + (selected ? "+" : "-"));
  };
  auto click = [&](int row) {
    const QRect cell = list.visualRect(list.model()->index(row, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
  };
  auto key = [&](Qt::Key k) { QTest::keyClick(&list, k); };

  struct Step { const char* what; std::function<void()> act; std::vector<std::string> want; int selected; };
  const Step steps[] = {
      {"click r0", [&] { click(0); }, {"r0+"}, 0},
      {"click r0 again", [&] { click(0); }, {}, 0},
      {"click r2", [&] { click(2); }, {"r0-", "r2+"}, 2},
      {"key up", [&] { key(Qt::Key_Up); }, {"r2-", "r1+"}, 1},
      {"delete the selected row", [&] { list.Items()[1].Delete(); }, {}, -1},
      {"click r2 (now row 1)", [&] { click(1); }, {"r2+"}, 1},
      {"clear", [&] { list.Clear(); }, {}, -1},
  };
  for (const Step& step : steps) {
    events.clear();
    step.act();
    EXPECT_EQ(events, step.want) << step.what;
    EXPECT_EQ(list.SelCount(), step.selected < 0 ? 0 : 1) << step.what;
    if (step.selected >= 0) {
      EXPECT_EQ(list.Selected(), list.Items()[step.selected]) << step.what;
    } else {
      EXPECT_FALSE(list.Selected()) << step.what;
    }
  }
}

namespace {

// A list of rows b, a, c shown in an active window beside a field that can take the focus.
class ShownListTest : public testing::Test {
 protected:
  void SetUp() override {
    ListWithRows(*list, {u"b", u"a", u"c"});
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(elsewhere);
    window.resize(300, 240);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QPoint Cell(int row, int column) const { return list->visualRect(list->model()->index(row, column)).center(); }
  void Click(int row, int column, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, Cell(row, column));
  }
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < list->model()->rowCount(); ++i) captions << list->model()->index(i, 0).data().toString();
    return captions;
  }
  // The colour drawn at a place in the rows' area right of the caption's text.
  QColor Drawn(int row, int y = -1) const {
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    return list->viewport()->grab().toImage().pixelColor(cell.right() - 4, y < 0 ? cell.center().y() : y);
  }
  static bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
  }

  QWidget window;
  ListView* list = new ListView(&window);
  QLineEdit* elsewhere = new QLineEdit(&window);
};

}  // namespace

TEST_F(ShownListTest, AClickSelectsOneWholeRowAndEditsNothing) {
  Click(1, 1);
  EXPECT_EQ(list->SelCount(), 1);
  EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), 2);  // both cells of the row
  Click(2, 0, Qt::ControlModifier);
  Click(0, 0, Qt::ShiftModifier);
  EXPECT_EQ(list->SelCount(), 1);  // never more than one row
  EXPECT_TRUE(list->Items()[0].Selected());

  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, Cell(0, 0));
  QTest::keyClick(list, Qt::Key_F2);
  QTest::keyClicks(list, "x");
  EXPECT_TRUE(list->findChildren<QLineEdit*>().isEmpty());  // no cell opens for editing
  EXPECT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(Captions(), (QStringList{"b", "a", "c"}));
}

TEST_F(ShownListTest, AClickOnTheHeaderIsNoCommand) {
  QHeaderView* header = list->horizontalHeader();
  int clicks = 0;
  QObject::connect(header, &QHeaderView::sectionClicked, [&] { ++clicks; });
  const QPoint onFirstColumn(header->sectionPosition(0) + 10, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onFirstColumn);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(header->isSortIndicatorShown());  // no sort arrow, no order but the rows' own
  EXPECT_EQ(Captions(), (QStringList{"b", "a", "c"}));
  EXPECT_EQ(list->SelCount(), 0);
}

TEST_F(ShownListTest, RowsStartAtTheLeftEdgeBetweenGridLines) {
  EXPECT_EQ(list->viewport()->geometry().left(), list->frameWidth());  // no row-number column
  const QRect cell = list->visualRect(list->model()->index(1, 0));
  EXPECT_EQ(cell.left(), 0);
  // A grid line runs below each row, outside its cell; the middle of a row that is neither
  // selected nor current is the plain base.
  EXPECT_TRUE(Near(Drawn(1), list->palette().color(QPalette::Active, QPalette::Base)));
  EXPECT_FALSE(Near(Drawn(1, cell.bottom() + 1), Drawn(1)));
}

TEST_F(ShownListTest, TheSelectionIsDrawnOnlyWhileTheListHasTheFocus) {
  const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
  Click(0, 0);
  ASSERT_TRUE(list->hasFocus());
  EXPECT_TRUE(Near(Drawn(0), highlight));
  elsewhere->setFocus();
  EXPECT_FALSE(Near(Drawn(0), highlight));
  EXPECT_TRUE(list->Items()[0].Selected());  // still selected, drawn as a plain row
  list->setFocus();
  EXPECT_TRUE(Near(Drawn(0), highlight));
}

TEST(ListView, RowsAppendedInAnUpdateReachTheViewTogether) {
  ListView list;
  ListWithRows(list, {u"kept"});
  int insertions = 0;
  QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });

  list.Items().BeginUpdate();
  for (const char16_t* caption : {u"x", u"y", u"z"}) {
    ListItem row = list.Items().Add();
    row.SetCaption(caption);
    row.SubItems().Add(u"cell");
  }
  EXPECT_EQ(list.Items().Count(), 4);                   // the list counts them at once
  EXPECT_EQ(list.Items()[3].Caption(), Text(u"z"));
  EXPECT_EQ(list.model()->rowCount(), 1);               // the view hears of them at the end
  list.Items().EndUpdate();
  EXPECT_EQ(insertions, 1);
  EXPECT_EQ(list.model()->rowCount(), 4);
  EXPECT_EQ(list.model()->index(3, 1).data().toString(), QStringLiteral("cell"));

  // Deleting or clearing in the middle of an update first shows what waits.
  list.Items().BeginUpdate();
  list.Items().Add().SetCaption(u"w");
  list.Items()[1].Delete();
  EXPECT_EQ(list.model()->rowCount(), 4);
  EXPECT_EQ(list.model()->index(3, 0).data().toString(), QStringLiteral("w"));
  list.Items().Add();
  list.Items().Clear();
  list.Items().EndUpdate();
  EXPECT_EQ(list.Items().Count(), 0);
  EXPECT_EQ(list.model()->rowCount(), 0);
}

namespace {

// Texts of every kind of length a row may hold: empty, short, far past a block of the list's
// text store, and rows with more cells than the list has columns.
std::vector<std::vector<Text>> BulkRows() {
  std::vector<std::vector<Text>> rows;
  for (int i = 0; i < 3000; ++i) {
    const Text n = kelvaro::NumberText(i);
    if (i % 1000 == 7) rows.push_back({Text(20000, u'长') + n, u"", u"tail " + n});
    else if (i % 500 == 3) rows.push_back({u"", u"x" + n, u"y", u"past the columns", u"and more " + n});
    else rows.push_back({u"好友 " + n, u"http://h/profiles/" + n, u"Online"});
  }
  return rows;
}

void AddInBulk(ListView& list, const std::vector<std::vector<Text>>& rows) {
  kelvaro::ui::ListUpdate update(&list);
  for (const auto& r : rows) {
    if (r.size() == 3) list.Items().AddRow({r[0], r[1], r[2]});
    else list.Items().AddRow({r[0], r[1], r[2], r[3], r[4]});
  }
}

std::vector<Text> ReadBack(const ListItem& item) {
  std::vector<Text> cells{item.Caption()};
  for (int k = 0; k < item.SubItems().Count(); ++k) cells.push_back(item.SubItems()[k]);
  return cells;
}

QString Line(const std::vector<Text>& cells) {
  QStringList out;
  for (const Text& cell : cells) out << QString::fromStdU16String(cell);
  return out.join(QLatin1Char('\t'));
}

}  // namespace

TEST(ListView, RowsAddedInBulkReadBackThroughHandlesCopiesAndTooltips) {
  const auto rows = BulkRows();
  QWidget window;
  auto* list = new ListView(&window);
  list->Columns().Add(u"a", 60);
  list->Columns().Add(u"b");
  list->Columns().Add(u"c");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(list);
  AddInBulk(*list, rows);
  window.resize(300, 240);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  ASSERT_EQ(list->Items().Count(), static_cast<int>(rows.size()));
  QString whole = QStringLiteral("a\tb\tc\n");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(ReadBack(list->Items()[static_cast<int>(i)]), rows[i]) << "row " << i;
    whole += Line(rows[i]) + QLatin1Char('\n');
  }
  EXPECT_EQ(list->CopyText(true, QStringLiteral("\n")), whole);
  EXPECT_EQ(list->model()->index(3, 3).data(), QVariant());  // a cell past the columns is not shown

  // Row 7's caption is the long one: the narrow first column shows it shortened, the tooltip whole.
  list->scrollTo(list->model()->index(7, 0));
  list->SelectQuietly(7);
  EXPECT_EQ(list->CopyText(false, QStringLiteral("\n")), Line(rows[7]));
  const QPoint at = list->visualRect(list->model()->index(7, 0)).center();
  QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &tip);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().size(), 8192 + 1);  // the tooltip's bound and the ellipsis
  EXPECT_TRUE(QToolTip::text().startsWith(QString(20, QChar(u'长'))));
  QToolTip::hideText();
}

TEST(ListView, AHandleDetachedByClearOrDeleteKeepsItsRowsTexts) {
  ListView list;
  list.Columns().Add(u"a");
  list.Columns().Add(u"b");
  const auto rows = BulkRows();
  AddInBulk(list, rows);
  ListItem first = list.Items()[0];
  ListItem longRow = list.Items()[7];
  ListItem wide = list.Items()[3];
  ListItem deleted = list.Items()[10];
  EXPECT_EQ(list.Items()[7], longRow);  // handles on one row compare equal

  deleted.Delete();
  EXPECT_EQ(deleted.Index(), -1);
  EXPECT_EQ(ReadBack(deleted), rows[10]);
  EXPECT_EQ(longRow.Index(), 7);  // rows before the deleted one keep their places
  EXPECT_EQ(ReadBack(list.Items()[10]), rows[11]);

  list.Clear();
  EXPECT_EQ(list.Items().Count(), 0);
  for (const auto& [item, want] : {std::pair{first, rows[0]}, std::pair{longRow, rows[7]}, std::pair{wide, rows[3]}}) {
    EXPECT_EQ(item.Index(), -1);
    EXPECT_FALSE(item.Selected());
    EXPECT_EQ(ReadBack(item), want);
  }
  // A detached handle is still settable, and the list it left is not touched.
  first.SetCaption(u"changed");
  first.SubItems().Add(u"more");
  EXPECT_EQ(first.Caption(), Text(u"changed"));
  EXPECT_EQ(first.SubItems()[first.SubItems().Count() - 1], Text(u"more"));
  EXPECT_EQ(first.CaptionView(), kelvaro::TextView(u"changed"));
  EXPECT_EQ(list.Items().Count(), 0);
  EXPECT_THROW(first.SubItems()[first.SubItems().Count()], ListIndexError);
}

TEST(ListView, RowsTakenOverWithTheirTextsReadBackAmongOthersAndThroughACompaction) {
  ListView list;
  list.Columns().Add(u"a");
  list.Columns().Add(u"b");
  list.Columns().Add(u"c");
  std::vector<std::vector<Text>> want = {{u"before", u"", u"x"}};
  list.Items().AddRow({want[0][0], want[0][1], want[0][2]});
  {
    // Made elsewhere, as the friend scan makes them; the blocks go out of scope here.
    kelvaro::TextBlocks texts;
    std::vector<std::array<kelvaro::TextView, 3>> rows;
    for (int i = 0; i < 3000; ++i) {
      const Text n = kelvaro::NumberText(i);
      std::vector<Text> cells = {u"好友 " + n, i % 7 ? u"http://h/" + n : Text(9000, u'长'), i % 3 ? u"Gaming" : u""};
      rows.push_back({texts.Keep(cells[0]), texts.Keep(cells[1]), texts.Keep(cells[2])});
      want.push_back(std::move(cells));
    }
    kelvaro::ui::ListUpdate update(&list);
    list.Items().AdoptRows(std::move(texts), rows);
  }
  want.push_back({u"after", u"y", u"z"});
  list.Items().AddRow({u"after", u"y", u"z"});
  ASSERT_EQ(list.model()->rowCount(), static_cast<int>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(ReadBack(list.Items()[static_cast<int>(i)]), want[i]) << "row " << i;
  // Enough dead text to compact the list: every row still reads its own texts.
  for (int round = 0; round < 40; ++round)
    for (int i = 0; i < 3002; i += 3) list.Items()[i].SetCaption(Text(30, u'a' + static_cast<char16_t>(round % 26)));
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i % 3 == 0) want[i][0] = Text(30, u'a' + static_cast<char16_t>(39 % 26));
    ASSERT_EQ(ReadBack(list.Items()[static_cast<int>(i)]), want[i]) << "row " << i;
  }
  EXPECT_EQ(list.model()->index(5, 2).data().toString(), QStringLiteral("Gaming"));
}

TEST(ListView, CaptionsSetAgainLeaveTheRightTexts) {
  // Setting captions over and over makes dead text; what each row reads stays its own.
  ListView list;
  list.Columns().Add(u"a");
  std::vector<ListItem> items;
  for (int i = 0; i < 50; ++i) items.push_back(list.Items().Add());
  for (int round = 0; round < 200; ++round)
    for (int i = 0; i < 50; ++i)
      items[static_cast<std::size_t>(i)].SetCaption(Text(40, u'a' + static_cast<char16_t>(round % 26)) + kelvaro::NumberText(i));
  // The live text is 50 captions of 42 units or so; what the list holds stays near it.
  EXPECT_LE(list.Model()->TextUnitsHeld(), 2 * 50 * 42 + kelvaro::ui::TextBlocks::kBlockUnits + 50 * 42);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(list.Items()[i].Caption(), Text(40, u'a' + static_cast<char16_t>(199 % 26)) + kelvaro::NumberText(i));
    EXPECT_EQ(list.model()->index(i, 0).data().toString().toStdU16String(), list.Items()[i].Caption());
  }
}

TEST(ListView, AListOfManyRowsKeepsEveryTextThroughGrowthDeletesAndRefills) {
  // Enough rows and text that the row array and the text blocks outgrow a huge page, and one
  // caption longer than a whole block; then deletes that leave the texts to be compacted, and
  // a second fill after Clear.
  constexpr int kRows = 60000;
  const Text longCaption(3000000, u'长');
  const auto cell = [](int i, int k) { return kelvaro::NumberText(i) + u" 好友 " + Text(static_cast<std::size_t>(k + i % 7), u'x'); };
  ListView list;
  for (const char16_t* caption : {u"a", u"b", u"c"}) list.Columns().Add(caption);
  for (int fill = 0; fill < 2; ++fill) {
    {
      kelvaro::ui::ListUpdate update(&list);
      for (int i = 0; i < kRows; ++i)
        if (i == 5) list.Items().AddRow({longCaption, cell(i, 1), cell(i, 2)});
        else list.Items().AddRow({cell(i, 0), cell(i, 1), cell(i, 2)});
    }
    ASSERT_EQ(list.model()->rowCount(), kRows);
    for (int i = 0; i < kRows; ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(Text(list.Model()->Cell(i, k)), i == 5 && k == 0 ? longCaption : cell(i, k)) << "row " << i << " cell " << k;
    if (fill == 1) break;
    // Every other row goes, most of the text with it: the rest is copied into fresh blocks.
    ListItem kept = list.Items()[kRows - 1];
    for (int i = kRows - 2; i >= kRows - 4000; i -= 2) list.Items()[i].Delete();
    list.Items()[5].Delete();
    EXPECT_LT(list.Model()->TextUnitsHeld(), longCaption.size());  // the long caption's text went
    EXPECT_EQ(kept.Caption(), cell(kRows - 1, 0));
    EXPECT_EQ(ReadBack(list.Items()[5]), (std::vector<Text>{cell(6, 0), cell(6, 1), cell(6, 2)}));
    EXPECT_EQ(ReadBack(list.Items()[list.Items().Count() - 2]), (std::vector<Text>{cell(kRows - 3, 0), cell(kRows - 3, 1), cell(kRows - 3, 2)}));
    list.Clear();
    EXPECT_EQ(kept.Caption(), cell(kRows - 1, 0));
  }
}
