// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The list's cell painter draws what Qt's own item delegate draws, pixel for pixel: texts that
// fit, texts cut with an ellipsis, scripts and marks that shape across letters, the selected
// row, under each style the program runs with.
#include "app/toolkit/ListView.h"

#include "text/Text.h"

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kelvaro::ui::ListView;

namespace {

// Captions of every kind a friend or coupon list shows, each in columns narrower and wider
// than itself.
const std::vector<std::u16string> kTexts = {
    u"Online",
    u"Last Online 3 days ago",
    u"http://127.0.0.1:18777/f2000/profiles/76561198000000042",
    u"小明",
    u"像素海盗 Pixel Piracy",
    u"阿飞 Fei",
    u"office ffi fl AV To Wa",                        // ligatures and kerning pairs
    u"e\u0301le\u0300ve cafe\u0301 n\u0303",          // combining marks
    u"\U0001F600 smile \U0001F44D\U0001F3FD ok",     // emoji, a skin tone modifier
    u"  spaces around  ",
    u"x",
    u"",
};
const std::vector<int> kWidths = {0, 6, 14, 23, 40, 61, 97, 150, 400};

class CellPainterTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    style_.reset(QStyleFactory::create(QString::fromLatin1(GetParam())));
    if (!style_) GTEST_SKIP() << "no style " << GetParam();
    list_.setStyle(style_.get());
    for (const int width : kWidths) list_.Columns().Add(u"c", width);
    for (const std::u16string& text : kTexts) {
      kelvaro::ui::ListItem row = list_.Items().Add();
      row.SetCaption(kelvaro::Text(text));
      for (std::size_t k = 1; k < kWidths.size(); ++k) row.SubItems().Add(text);
    }
    int width = 0;
    for (const int w : kWidths) width += w;
    list_.resize(width + 40, 40 + static_cast<int>(kTexts.size()) * 24);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    list_.LayOutPending();
  }

  QImage Drawn() {
    list_.viewport()->repaint();
    return list_.viewport()->grab().toImage();
  }

  // The rows as the list's own painter and as Qt's delegate draw them.
  void ExpectSameAsQt(const char* what) {
    const QImage ours = Drawn();
    QAbstractItemDelegate* painter = list_.itemDelegate();
    QStyledItemDelegate qt;
    list_.setItemDelegate(&qt);
    const QImage theirs = Drawn();
    list_.setItemDelegate(painter);
    ASSERT_EQ(ours.size(), theirs.size());
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x)
        if (ours.pixel(x, y) != theirs.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << what << ": first at " << first.x() << "," << first.y() << " (row "
                            << list_.rowAt(first.y()) << ", column " << list_.columnAt(first.x()) << ")";
  }

  std::unique_ptr<QStyle> style_;
  ListView list_;
};

TEST_P(CellPainterTest, DrawsTheCellsAsQtsDelegateDoes) {
  ExpectSameAsQt("plain rows");
  list_.SelectQuietly(2);
  ExpectSameAsQt("a selected row, the list without the focus");
  list_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list_));
  list_.setFocus();
  ASSERT_TRUE(list_.hasFocus());
  ExpectSameAsQt("a selected row in the list with the focus");
  QFont bigger = list_.font();
  bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
  list_.setFont(bigger);
  list_.LayOutPending();
  ExpectSameAsQt("a larger font");
}

INSTANTIATE_TEST_SUITE_P(Styles, CellPainterTest, ::testing::Values("Fusion", "Windows"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
