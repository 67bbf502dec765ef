// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword list's commands, chosen from its context menu, with the prompt answered by keys;
// a wish list pasted into the list and the Delete key, as the window system brings the keys.
#include "Commands.h"

#include <QClipboard>
#include <QMimeData>

using namespace commands_test;
namespace input = testing_drive::system_input;
using testing_drive::Button;
using testing_drive::CloseBox;

namespace {

using Rows_ = std::vector<std::vector<std::string>>;

class KeywordCommandsTest : public CommandsTest {
 protected:
  void Choose(QAction* item) { ChooseFromContextMenu(form->ListView4, form->PopupMenu2, item); }
};

QLineEdit* Field(QWidget* prompt) { return prompt->findChild<QLineEdit*>("Field"); }

void TypeAndEnter(QWidget* prompt, const char* text) {
  QTest::keyClicks(Field(prompt), text);
  QTest::keyClick(Field(prompt), Qt::Key_Return);
}

// One way of answering the prompt of "添加", with a keyword already in the list.
struct AddAnswer {
  const char* name;
  const char* earlier;  // the keyword the list holds before
  void (*answer)(QWidget* prompt);
  const char* want;     // the new row's caption
  friend void PrintTo(const AddAnswer& a, std::ostream* os) { *os << a.name; }
};

class KeywordAddTest : public KeywordCommandsTest, public testing::WithParamInterface<AddAnswer> {};

TEST_P(KeywordAddTest, TakesTheAnswerExactly) {
  const AddAnswer& c = GetParam();
  AddRow(form->ListView4, {kelvaro::FromUtf8(c.earlier)});
  std::string caption, prompt, offered;
  int rowsWhileOpen = -1;
  std::string newRowWhileOpen = "?";
  testing_drive::WhenModalOpens([&](QWidget* d) {
    caption = d->windowTitle().toStdString();
    prompt = d->findChild<QLabel*>("Prompt")->text().toStdString();
    offered = Field(d)->text().toStdString();
    rowsWhileOpen = form->ListView4->Items().Count();
    newRowWhileOpen = Utf8(form->ListView4->Items()[rowsWhileOpen - 1].Caption());
    c.answer(d);
  });
  Choose(form->N4);
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{c.earlier}, {c.want}}));
  EXPECT_EQ(caption, "请输入关键字");
  EXPECT_EQ(prompt, "比如Pixel Piracy");
  EXPECT_EQ(offered, "Pixel Piracy");
  // The row is already there, empty, while the prompt is open.
  EXPECT_EQ(rowsWhileOpen, 2);
  EXPECT_EQ(newRowWhileOpen, "");
}

INSTANTIATE_TEST_SUITE_P(
    Add, KeywordAddTest,
    testing::Values(
        AddAnswer{"Escape", "Hollow Knight", [](QWidget* d) { QTest::keyClick(Field(d), Qt::Key_Escape); },
                  "Pixel Piracy"},
        AddAnswer{"Cancel", "Hollow Knight",
                  [](QWidget* d) { QTest::mouseClick(Button(d, "Cancel"), Qt::LeftButton); }, "Pixel Piracy"},
        AddAnswer{"CloseBox", "Hollow Knight", [](QWidget* d) { CloseBox(d); }, "Pixel Piracy"},
        AddAnswer{"DefaultConfirmed", "Hollow Knight", [](QWidget* d) { QTest::keyClick(Field(d), Qt::Key_Return); },
                  "Pixel Piracy"},
        AddAnswer{"EmptiedField", "Hollow Knight",
                  [](QWidget* d) {
                    QTest::keyClick(Field(d), Qt::Key_Delete);
                    QTest::mouseClick(Button(d, "OK"), Qt::LeftButton);
                  },
                  ""},
        AddAnswer{"BlanksKept", "Hollow Knight", [](QWidget* d) { TypeAndEnter(d, "  Terraria "); }, "  Terraria "},
        AddAnswer{"SameAnswerAgain", "  Terraria ", [](QWidget* d) { TypeAndEnter(d, "  Terraria "); },
                  "  Terraria "}),
    testing::PrintToStringParamName());

TEST_F(KeywordCommandsTest, DeleteTakesOnlyTheSelectedRowAndClearTakesAll) {
  for (const char16_t* k : {u"Pixel Piracy", u"Terraria", u"Hollow Knight"}) AddRow(form->ListView4, {Text(k)});

  Choose(form->N5);  // nothing selected: nothing goes
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{"Pixel Piracy"}, {"Terraria"}, {"Hollow Knight"}}));

  ClickRow(form->ListView4, 1);
  Choose(form->N5);
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{"Pixel Piracy"}, {"Hollow Knight"}}));
  Choose(form->N5);  // the deleted row's selection did not move to a neighbour
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{"Pixel Piracy"}, {"Hollow Knight"}}));

  Choose(form->N6);
  EXPECT_EQ(form->ListView4->Items().Count(), 0);
  Choose(form->N6);  // clearing an empty list changes nothing
  EXPECT_EQ(form->ListView4->Items().Count(), 0);
}

// A paste key and the way it is pressed.
struct PasteKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* text;
  friend void PrintTo(const PasteKey& k, std::ostream* os) { *os << k.name; }
};

class KeywordPasteTest : public KeywordCommandsTest, public testing::WithParamInterface<PasteKey> {
 protected:
  void Press(const PasteKey& k) {
    input::Key(form->windowHandle(), k.key, QString::fromLatin1(k.text), k.modifiers);
  }
};

// Three keywords from four lines, the empty one skipped, the long one held to the prompt's 255
// characters; behind the keyword already there, in order. A second paste adds them again.
TEST_P(KeywordPasteTest, AddsEachNonEmptyLineAsAKeyword) {
  Activate();
  AddRow(form->ListView4, {u"Hollow Knight"});
  input::Click(form->windowHandle(), Row(form->ListView4, 0));
  const std::string longLine(300, 'x');
  QGuiApplication::clipboard()->setText(QString::fromStdString(" Terraria\r\n\r\n" + longLine + "\n戴森球计划\n"));
  Press(GetParam());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->ListView4->Items().Count() == 4; }));
  const Rows_ pasted{{" Terraria"}, {std::string(255, 'x')}, {"戴森球计划"}};
  Rows_ want{{"Hollow Knight"}};
  want.insert(want.end(), pasted.begin(), pasted.end());
  EXPECT_EQ(Rows(form->ListView4), want);

  Press(GetParam());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->ListView4->Items().Count() == 7; }));
  want.insert(want.end(), pasted.begin(), pasted.end());
  EXPECT_EQ(Rows(form->ListView4), want);
}

TEST_P(KeywordPasteTest, AClipboardWithoutTextAddsNothing) {
  Activate();
  AddRow(form->ListView4, {u"Hollow Knight"});
  input::Click(form->windowHandle(), Row(form->ListView4, 0));
  auto* image = new QMimeData;
  image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
  QGuiApplication::clipboard()->setMimeData(image);
  Press(GetParam());
  QWindowSystemInterface::flushWindowSystemEvents();  // the list has read the keys
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{"Hollow Knight"}}));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeywordPasteTest,
                         testing::Values(PasteKey{"CtrlV", Qt::Key_V, Qt::ControlModifier, "\x16"},
                                         PasteKey{"ShiftInsert", Qt::Key_Insert, Qt::ShiftModifier, ""}),
                         testing::PrintToStringParamName());

TEST_F(KeywordCommandsTest, TheDeleteKeyRemovesTheSelectedKeywordAsDeleteDoes) {
  Activate();
  for (const char16_t* k : {u"Pixel Piracy", u"Terraria", u"Hollow Knight"}) AddRow(form->ListView4, {Text(k)});
  input::Click(form->windowHandle(), Row(form->ListView4, 1));
  input::Key(form->windowHandle(), Qt::Key_Delete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->ListView4->Items().Count() == 2; }));
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{"Pixel Piracy"}, {"Hollow Knight"}}));
  // As after "删除": no row is selected now, so the next Delete takes nothing.
  input::Key(form->windowHandle(), Qt::Key_Delete);
  QWindowSystemInterface::flushWindowSystemEvents();
  EXPECT_EQ(Rows(form->ListView4), (Rows_{{"Pixel Piracy"}, {"Hollow Knight"}}));
}

}  // namespace
