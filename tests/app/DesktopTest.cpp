// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What users of a desktop program expect of the window, driven by input sent to the window as the
// window system sends it: the context menu on the headers, the selection kept in sight while a
// menu is open, Enter on the focused dialog button, the menu bar by keyboard, names for a
// screen reader, and the whole text of a shortened cell.
#include "app/TForm1.h"
#include "app/Unit1.h"
#include "app/toolkit/Application.h"
#include "app/toolkit/Dialogs.h"
#include "Drive.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>

using kelvaro::ui::Application;
using kelvaro::ui::ListView;
using namespace testing_drive;

namespace {

class DesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    Application::SetTitle(u"Kelvaro");
    ProfileUrl.clear();
    form = new TForm1;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void TearDown() override {
    for (QMenu* menu : {form->PopupMenu1, form->PopupMenu2}) menu->hide();
    delete form;
  }

  QPoint InWindow(QWidget* w, QPoint at) const { return w->mapTo(form, at); }
  QPoint RowCenter(ListView* list, int row) const {
    return list->visualRect(list->model()->index(row, 0)).center();
  }
  void AddKeyword(const char16_t* keyword) { form->ListView4->Items().Add().SetCaption(keyword); }

  TForm1* form = nullptr;
};

// A right-click anywhere in a list opens its menu: on the rows and on the column-header row.
struct RightClick {
  const char* name;
  const char* list;
  bool header;
  const char* menu;
};

class ContextMenuTest : public DesktopTest, public testing::WithParamInterface<RightClick> {};

TEST_P(ContextMenuTest, OpensItsListsMenu) {
  const RightClick& c = GetParam();
  auto* list = form->findChild<ListView*>(c.list);
  QWidget* where = c.header ? static_cast<QWidget*>(list->horizontalHeader()) : list->viewport();
  const QString opened = MenuOpenedBy([&] {
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, InWindow(where, QPoint(10, where->height() / 2)));
  });
  EXPECT_EQ(opened, QString::fromLatin1(c.menu ? c.menu : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ContextMenuTest,
    testing::Values(RightClick{"FriendRows", "ListView1", false, "PopupMenu1"},
                    RightClick{"FriendHeader", "ListView1", true, "PopupMenu1"},
                    RightClick{"KeywordRows", "ListView4", false, "PopupMenu2"},
                    RightClick{"KeywordHeader", "ListView4", true, "PopupMenu2"},
                    RightClick{"ResultHeader", "ListView2", true, nullptr},
                    RightClick{"CouponHeader", "ListView3", true, nullptr}),
    [](const testing::TestParamInfo<RightClick>& info) { return std::string(info.param.name); });

TEST_F(DesktopTest, SelectionStaysHighlightedWhileItsMenuIsOpen) {
  AddKeyword(u"Pixel Piracy");
  AddKeyword(u"Terraria");
  ListView* keywords = form->ListView4;
  keywords->Columns()[0].SetWidth(300);
  const QPoint row1 = RowCenter(keywords, 1);
  QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, InWindow(keywords->viewport(), row1));
  ASSERT_TRUE(keywords->Items()[1].Selected());
  // A place in the cell right of its text: the row's highlight, or the plain row.
  const QPoint blank(280, row1.y());
  const auto highlighted = [&] {
    const QColor seen = keywords->viewport()->grab().toImage().pixelColor(blank);
    const QColor want = keywords->palette().color(QPalette::Active, QPalette::Highlight);
    return std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
               std::abs(seen.blue() - want.blue()) < 24;
  };
  EXPECT_TRUE(highlighted());

  // The menu takes the focus, as the desktop gives it to an open menu.
  bool highlightedWhileOpen = false, focusLeft = false;
  const QString opened = MenuOpenedBy(
      [&] { QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, InWindow(keywords->viewport(), row1)); },
      [&](QMenu* menu) {
        menu->setFocus();
        keywords->clearFocus();
        focusLeft = !keywords->hasFocus();
        highlightedWhileOpen = highlighted();
      });
  ASSERT_EQ(opened, "PopupMenu2");
  EXPECT_TRUE(focusLeft);
  EXPECT_TRUE(highlightedWhileOpen);

  // The window is active again once the menu has gone (at once on X11, a little later on Windows).
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  // Elsewhere, the selection shows only while its list has the focus (which Windows hands over
  // through its own messages: looked at until it has arrived).
  form->ListView1->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !highlighted(); }));
  keywords->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return highlighted(); }));
}

// Enter on a focused button presses that button, as on Windows; the field opens showing the
// start of its text, all of it selected.
struct DialogKeys {
  const char* name;
  int tabs;  // from the field
  const char* result;
};

class InputBoxKeysTest : public DesktopTest, public testing::WithParamInterface<DialogKeys> {};

TEST_P(InputBoxKeysTest, EnterPressesTheFocusedButton) {
  const DialogKeys& c = GetParam();
  const std::u16string longDefault = u"http://steamcommunity.com/profiles/76561197960287930/" + std::u16string(60, u'x');
  int cursor = -1;
  QString selected;
  WhenModalOpens([&](QWidget* dialog) {
    auto* field = dialog->findChild<QLineEdit*>("Field");
    cursor = field->cursorPosition();
    selected = field->selectedText();
    QTest::keyClicks(field, "typed");
    for (int i = 0; i < c.tabs; ++i) QTest::keyClick(KeyTarget(dialog), Qt::Key_Tab);
    QTest::keyClick(KeyTarget(dialog), Qt::Key_Return);
  });
  const std::u16string answer = kelvaro::ui::InputBox(u"caption", u"prompt", longDefault);
  EXPECT_EQ(kelvaro::ToUtf8(answer), std::string(c.result ? c.result : kelvaro::ToUtf8(longDefault)));
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(selected.toStdU16String(), longDefault);
}

INSTANTIATE_TEST_SUITE_P(Buttons, InputBoxKeysTest,
                         testing::Values(DialogKeys{"FromTheField", 0, "typed"},
                                         DialogKeys{"OnOK", 1, "typed"},
                                         DialogKeys{"OnCancel", 2, nullptr}),
                         [](const testing::TestParamInfo<DialogKeys>& info) { return std::string(info.param.name); });

TEST_F(DesktopTest, PromptNamesItsField) {
  std::string name;
  WhenModalOpens([&](QWidget* dialog) {
    auto* field = dialog->findChild<QLineEdit*>("Field");
    EXPECT_EQ(dialog->findChild<QLabel*>("Prompt")->buddy(), field);
    name = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name).toStdString();
    QTest::keyClick(KeyTarget(dialog), Qt::Key_Escape);
  });
  kelvaro::ui::InputBox(u"请输入关键字", u"比如Pixel Piracy", u"Pixel Piracy");
  EXPECT_EQ(name, "比如Pixel Piracy");
}

// Alt and F10 highlight the menu bar's first item, the arrow keys move on, Escape gives the focus
// back; a dialog opened from the menu bar gives it back to the control that had it.
TEST_F(DesktopTest, MenuBarByKeyboard) {
  for (Qt::Key open : {Qt::Key_Alt, Qt::Key_F10}) {
    form->ListView4->setFocus();
    QTest::keyClick(form->windowHandle(), open);
    EXPECT_EQ(form->MainMenu1->activeAction(), form->N1) << open;
    QTest::keyClick(form->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(form->MainMenu1->activeAction(), form->N3) << open;
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(form->MainMenu1->activeAction(), nullptr) << open;
    EXPECT_EQ(QApplication::focusWidget(), form->ListView4) << open;
  }

  form->ListView4->setFocus();
  WhenModalOpens([](QWidget* dialog) { QTest::keyClick(KeyTarget(dialog), Qt::Key_Escape); });
  QTest::keyClick(form->windowHandle(), Qt::Key_Alt);
  QTest::keyClick(form->windowHandle(), Qt::Key_Return);  // "设置": the settings prompt
  EXPECT_EQ(kelvaro::ToUtf8(ProfileUrl), kelvaro::ToUtf8(kDefaultProfileUrl));
  EXPECT_EQ(QApplication::focusWidget(), form->ListView4);
}

// The prompt and the message box stay above the window (transient for it) and open in the middle
// of the screen, not over the window.
TEST_F(DesktopTest, DialogsAreTransientForTheWindowAndCentredOnTheScreen) {
  form->move(0, 0);
  for (bool prompt : {true, false}) {
    QWindow* transientFor = nullptr;
    QPoint centre, screenCentre;
    WhenModalOpens([&](QWidget* dialog) {
      transientFor = dialog->windowHandle()->transientParent();
      centre = dialog->frameGeometry().center();
      screenCentre = dialog->screen()->availableGeometry().center();
      QTest::keyClick(KeyTarget(dialog), Qt::Key_Escape);
    });
    if (prompt) kelvaro::ui::InputBox(u"请输入关键字", u"比如Pixel Piracy", u"Pixel Piracy");
    else kelvaro::ui::ShowMessage(u"共找到了0个结果");
    EXPECT_EQ(transientFor, form->windowHandle()) << prompt;
    EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << prompt;
  }
}

// Shift+F10, the keyboard's other context-menu key, opens the focused list's menu.
TEST_F(DesktopTest, ShiftF10OpensTheFocusedListsMenu) {
  const std::pair<ListView*, const char*> lists[] = {
      {form->ListView1, "PopupMenu1"}, {form->ListView4, "PopupMenu2"}, {form->ListView3, ""}};
  bool shown = false;
  for (QMenu* menu : {form->PopupMenu1, form->PopupMenu2})
    QObject::connect(menu, &QMenu::aboutToShow, form, [&shown] { shown = true; });
  for (const auto& [list, menu] : lists) {
    // The window has the keyboard again after the last menu (offscreen, Qt leaves it with the
    // hidden menu).
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
    list->setFocus();
    shown = false;
    const QString opened = MenuOpenedBy([&] {
      system_input::Key(form->windowHandle(), Qt::Key_F10, {}, Qt::ShiftModifier);
      QTest::qWaitFor([&] { return shown; }, *menu ? 5000 : 100);
    });
    EXPECT_EQ(opened, QLatin1String(menu)) << list->objectName().toStdString();
  }
}

TEST_F(DesktopTest, ScreenReaderNamesAndOrder) {
  const std::pair<ListView*, const char*> named[] = {{form->ListView1, "好友列表"},
                                                     {form->ListView2, "搜索结果"},
                                                     {form->ListView4, "关键字列表"},
                                                     {form->ListView3, "优惠券列表"}};
  for (const auto& [list, name] : named)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name).toStdString(), name);

  // The upper row's lists come to a screen reader in the order they stand, left to right.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(form->ListView1->parentWidget());
  std::vector<std::string> lists;
  for (int i = 0; i < row->childCount(); ++i)
    if (row->child(i)->role() == QAccessible::Table) lists.push_back(row->child(i)->text(QAccessible::Name).toStdString());
  EXPECT_EQ(lists, (std::vector<std::string>{"好友列表", "搜索结果", "关键字列表"}));
}

TEST_F(DesktopTest, AShortenedCellShowsItsWholeTextAsATooltip) {
  const std::u16string longName = u"A friend whose nickname is far too long for a narrow column";
  kelvaro::ui::ListItem row = form->ListView1->Items().Add();
  row.SetCaption(longName);
  row.SubItems().Add(u"x");
  QWidget* rows = form->ListView1->viewport();
  const QPoint fits = form->ListView1->visualRect(form->ListView1->model()->index(0, 1)).center();
  QHelpEvent none(QEvent::ToolTip, fits, rows->mapToGlobal(fits));
  QApplication::sendEvent(rows, &none);
  EXPECT_FALSE(QToolTip::isVisible());

  const QPoint shortened = RowCenter(form->ListView1, 0);
  QHelpEvent tip(QEvent::ToolTip, shortened, rows->mapToGlobal(shortened));
  QApplication::sendEvent(rows, &tip);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdU16String(), longName);
}

}  // namespace
