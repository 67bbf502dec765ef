// The keyword list's commands, chosen from its context menu, with the prompt answered by keys.
#include "Commands.h"

using namespace commands_test;
using testing_drive::Button;
using testing_drive::CloseBox;

namespace {

using Rows_ = std::vector<std::vector<std::string>>;

class KeywordCommandsTest : public CommandsTest {
 protected:
  void Choose(QAction* item) { ChooseFromContextMenu(form->ListView4, form->PopupMenu2, item); }
};

TEST_F(KeywordCommandsTest, AddTakesTheAnswerExactly) {
  auto field = [](QWidget* d) { return d->findChild<QLineEdit*>("Field"); };
  auto type = [&](const char* text) {
    return [&, text](QWidget* d) {
      QTest::keyClicks(field(d), text);
      QTest::keyClick(field(d), Qt::Key_Return);
    };
  };
  struct Case { const char* what; std::function<void(QWidget*)> answer; std::string want; };
  const Case cases[] = {
      {"Escape", [&](QWidget* d) { QTest::keyClick(field(d), Qt::Key_Escape); }, "Pixel Piracy"},
      {"Cancel", [](QWidget* d) { QTest::mouseClick(Button(d, "Cancel"), Qt::LeftButton); }, "Pixel Piracy"},
      {"close box", [](QWidget* d) { CloseBox(d); }, "Pixel Piracy"},
      {"default confirmed", [&](QWidget* d) { QTest::keyClick(field(d), Qt::Key_Return); }, "Pixel Piracy"},
      {"emptied field",
       [&](QWidget* d) {
         QTest::keyClick(field(d), Qt::Key_Delete);
         QTest::mouseClick(Button(d, "OK"), Qt::LeftButton);
       },
       ""},
      {"blanks kept", type("  Terraria "), "  Terraria "},
      {"same answer again", type("  Terraria "), "  Terraria "},
  };
  Rows_ want;
  for (const Case& c : cases) {
    std::string caption, prompt, offered;
    int rowsWhileOpen = -1;
    std::string newRowWhileOpen = "?";
    testing_drive::WhenModalOpens([&](QWidget* d) {
      caption = d->windowTitle().toStdString();
      prompt = d->findChild<QLabel*>("Prompt")->text().toStdString();
      offered = field(d)->text().toStdString();
      rowsWhileOpen = form->ListView4->Items().Count();
      newRowWhileOpen = Utf8(form->ListView4->Items()[rowsWhileOpen - 1].Caption());
      c.answer(d);
    });
    Choose(form->N4);
    want.push_back({c.want});
    EXPECT_EQ(Rows(form->ListView4), want) << c.what;
    EXPECT_EQ(caption, "请输入关键字");
    EXPECT_EQ(prompt, "比如Pixel Piracy");
    EXPECT_EQ(offered, "Pixel Piracy");
    // The row is already there, empty, while the prompt is open.
    EXPECT_EQ(rowsWhileOpen, static_cast<int>(want.size())) << c.what;
    EXPECT_EQ(newRowWhileOpen, "") << c.what;
  }
}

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

}  // namespace
