// The report-style list: rows, handles, sub-item bounds and the selection-change event.
#include "app/toolkit/ListView.h"

#include "text/Text.h"

#include <QHeaderView>
#include <QtTest/QTest>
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

TEST(ListView, RowsHoldWhatWasSetAndSubItemsFailOutOfBounds) {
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

  struct Case { long long k; std::string message; };
  const Case cases[] = {{2, "List index out of bounds (2)"},
                        {7, "List index out of bounds (7)"},
                        {-1, "List index out of bounds (-1)"}};
  for (const Case& c : cases) EXPECT_EQ(OutOfBoundsMessage(row, c.k), c.message);
  EXPECT_EQ(OutOfBoundsMessage(list.Items().Add(), 0), "List index out of bounds (0)");
  EXPECT_THROW(list.Items()[2], ListIndexError);
  EXPECT_THROW(list.Selected().Caption(), std::logic_error);  // no row selected: none
}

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

TEST(ListView, ReportStyleSettings) {
  ListView list;
  EXPECT_TRUE(list.showGrid());
  EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(list.isSortingEnabled());
  EXPECT_FALSE(list.horizontalHeader()->sectionsClickable());
  EXPECT_FALSE(list.verticalHeader()->isVisibleTo(&list));
  // The selected row is drawn as selected only while the list has the focus.
  EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
            list.palette().color(QPalette::Inactive, QPalette::Base));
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
