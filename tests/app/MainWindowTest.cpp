// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: layout, columns and the friend list's rule, menus and their bindings, focus
// order, the working text buffer, the status panel and the settings command.
#include "app/TForm1.h"
#include "app/Unit1.h"
#include "app/toolkit/Application.h"
#include "Drive.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabBar>
#include <QTextBlock>

using kelvaro::Text;
using kelvaro::ToUtf8;
using kelvaro::ui::Application;
using namespace testing_drive;

namespace {

// The address the settings prompt offers.
constexpr char16_t kOffered[] = u"http://steamcommunity.com/profiles/76561197960287930/";

// Fixture for the main window tests. SetUp resets the global title and ProfileUrl before it builds
// a fresh TForm1, so an address stored by one test is never the starting state of the next. It
// then shows the form and waits until the window is exposed. TearDown deletes the form and,
// through Qt's parent ownership, every control on it, so no two tests share window state.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The title is set before the form is constructed, so the window can take it while it is being
    // built; WindowStartsAsDesigned expects "Kelvaro".
    Application::SetTitle(u"Kelvaro");
    ProfileUrl.clear();
    form = new TForm1;
    form->show();
    // An ASSERT in SetUp ends the test before its body runs if the window never becomes exposed,
    // so no geometry is read from an unshown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  void TearDown() override { delete form; }

  // Where a control lies in parent. A splitter handle is drawn only over its contents rectangle:
  // Qt widens a thin handle's mouse area by a pixel on each side, over its neighbours.
  QRect RectIn(const char* name, QWidget* parent) const {
    // Returns an empty rectangle when no child has that object name, so a misspelt name fails the
    // comparison instead of dereferencing null.
    auto* w = form->findChild<QWidget*>(name);
    if (!w) return {};
    // For example, the expected 3-pixel width of Splitter2 is its contents rectangle, not the
    // wider widget rectangle.
    const QRect drawn = qobject_cast<QSplitterHandle*>(w) ? w->contentsRect() : w->rect();
    // mapTo needs parent to be an ancestor of w; only the top-left corner is mapped and the size
    // is kept.
    return QRect(w->mapTo(parent, drawn.topLeft()), drawn.size());
  }
  QWidget* Client() const { return form->centralWidget(); }
  // Reads the widths the list's own column objects report, not the header's section sizes.
  std::vector<int> Widths(kelvaro::ui::ListView* list) const {
    std::vector<int> widths;
    for (int i = 0; i < list->Columns().Count(); ++i) widths.push_back(list->Columns()[i].Width());
    return widths;
  }
  QStringList Headers(kelvaro::ui::ListView* list) const {
    QStringList headers;
    for (int i = 0; i < list->Columns().Count(); ++i)
      headers << list->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return headers;
  }
  // Drags a splitter handle with the mouse until the control before it is size pixels wide (or
  // high), correcting as a person does when the first drag ends a pixel off.
  void DragTo(QSplitterHandle* handle, QWidget* before, int size) {
    // A horizontal handle separates side-by-side controls, so it is dragged along x and the width
    // of before is measured; a vertical handle is dragged along y and the height is measured.
    const bool across = handle->orientation() == Qt::Horizontal;
    int miss = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int left = size - (across ? before->width() : before->height());
      if (left == 0) return;
      // The correction builds up with each retry. Example: the target is 200 and the width is 177,
      // so the first drag moves 23. If that lands at 199, the second try has left=1 and miss=1, so
      // it drags 2. At most three drags are made; if the size is still off, the caller's EXPECT
      // reports it.
      miss += attempt == 0 ? 0 : (left > 0 ? 1 : -1);
      const int delta = left + miss;
      const QPoint from = handle->rect().center();
      const QPoint to = from + (across ? QPoint(delta, 0) : QPoint(0, delta));
      // Press, move and release all use handle-local points; the target may lie outside the handle
      // while the button stays down.
      QTest::mousePress(handle, Qt::LeftButton, {}, from);
      QTest::mouseMove(handle, to);
      QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    }
  }
  void ShowPage(int page) {
    // The tab is clicked at its centre, as a user would click it, instead of setting the current
    // index directly.
    QTabBar* tabs = form->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
  }

  TForm1* form = nullptr;
};

}  // namespace

// Checks the state straight after construction: the global Form1, the menu bar, the title, the
// client size, the first page current, empty lists, the Memo1 placeholder text and the fonts.
TEST_F(MainWindowTest, WindowStartsAsDesigned) {
  EXPECT_EQ(Form1, form);
  EXPECT_EQ(form->menuBar(), form->MainMenu1);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Kelvaro"));
  EXPECT_EQ(Client()->size(), QSize(1085, 690));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("TabSheet1"));
  EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral("TabSheet2"));
  EXPECT_EQ(form->PageControl1->tabPosition(), QTabWidget::North);
  for (auto* list : {form->ListView1, form->ListView2, form->ListView3, form->ListView4})
    EXPECT_EQ(list->Items().Count(), 0) << list->objectName().toStdString();
  EXPECT_EQ(form->Memo1->Text(), Text(u"Memo1"));
  EXPECT_EQ(form->StatusBar1->Panels()[0].Text(), Text());
  EXPECT_EQ(ProfileUrl, Text());
  // The family is checked only when Tahoma is installed, because Qt falls back to another family
  // otherwise; the point size is checked either way.
  const bool tahoma = QFontDatabase::families().contains("Tahoma");
  if (tahoma) {
    EXPECT_EQ(form->ListView1->font().family(), QStringLiteral("Tahoma"));
  }
  EXPECT_EQ(form->ListView1->font().pointSize(), 8);
  EXPECT_EQ(form->StatusBar1->font(), QApplication::font("QStatusBar"));
}

namespace {

// Where a control lies: in the window's client area, or on the page control's first page.
struct Placed {
  const char* name;
  bool onFirstPage;
  QRect want;
  friend void PrintTo(const Placed& p, std::ostream* os) { *os << p.name; }
};

// Each parameter names one control and the rectangle it must occupy in its parent.
class LayoutTest : public MainWindowTest, public testing::WithParamInterface<Placed> {};

}  // namespace

TEST_P(LayoutTest, RectangleAsLaidOut) {
  const Placed& c = GetParam();
  EXPECT_EQ(RectIn(c.name, c.onFirstPage ? form->TabSheet1 : Client()), c.want);
}

// The rectangles tile the client area. Across: 177, then 3 for the splitter, then 360, 3 and 542,
// which adds up to 1085. Down: 409, then 3, then 278, which adds up to 690. On the first page, 231
// + 19 = 250, the page height.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, LayoutTest,
    testing::Values(Placed{"ListView1", false, {0, 0, 177, 409}}, Placed{"Splitter2", false, {177, 0, 3, 409}},
                    Placed{"ListView2", false, {180, 0, 360, 409}}, Placed{"Splitter3", false, {540, 0, 3, 409}},
                    Placed{"ListView4", false, {543, 0, 542, 409}}, Placed{"Splitter1", false, {0, 409, 1085, 3}},
                    Placed{"PageControl1", false, {0, 412, 1085, 278}}, Placed{"ListView3", true, {0, 0, 1077, 231}},
                    Placed{"StatusBar1", true, {0, 231, 1077, 19}}),
    testing::PrintToStringParamName());

TEST_F(MainWindowTest, PagesAsLaidOut) {
  EXPECT_EQ(form->TabSheet1->size(), QSize(1077, 250));
  // The second page is measured after it is shown, through a click on its tab.
  ShowPage(1);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(form->TabSheet2->size(), QSize(1077, 250));
  EXPECT_EQ(RectIn("Memo1", form->TabSheet2), QRect(0, 0, 1077, 250));
}

TEST_F(MainWindowTest, ColumnsAndHeaders) {
  EXPECT_EQ(Headers(form->ListView1), (QStringList{"昵称", "资料页面", "状态"}));
  EXPECT_EQ(Widths(form->ListView1), (std::vector<int>{59, 59, 59}));
  EXPECT_EQ(Headers(form->ListView3), (QStringList{"游戏名", "折扣力度", "有效日期"}));
  EXPECT_EQ(Widths(form->ListView3), (std::vector<int>{150, 75, 200}));
  EXPECT_EQ(Headers(form->ListView4), (QStringList{""}));
  EXPECT_EQ(Widths(form->ListView4), (std::vector<int>{50}));
  EXPECT_EQ(Headers(form->ListView2), (QStringList{"游戏名称", "拥有者"}));
  EXPECT_EQ(Widths(form->ListView2), (std::vector<int>{200, 150}));
}

// The friend list's columns share its width in three equal whole-pixel parts. For example, 177/3 =
// 59 and 200/3 = 66, with the remainder dropped, and 2/3 gives 0. The widening comes from
// ListView2, whose width drops from 360 to 337.
TEST_F(MainWindowTest, FriendColumnsFollowTheListWidth) {
  DragTo(form->Splitter2, form->ListView1, 200);
  EXPECT_EQ(form->ListView1->width(), 200);
  EXPECT_EQ(Widths(form->ListView1), (std::vector<int>{66, 66, 66}));
  EXPECT_EQ(form->ListView2->width(), 337);  // the far side of the splitter takes the difference

  // After a height-only resize the widths return to 66 each, so any resize reapplies the rule and
  // overrides this manual width.
  form->ListView1->Columns()[1].SetWidth(120);  // as if dragged at the header
  DragTo(form->Splitter1, form->findChild<QWidget*>("UpperRow"), 359);  // a taller page control: only the height changes
  EXPECT_EQ(form->PageControl1->height(), 328);
  EXPECT_EQ(form->ListView1->height(), 359);
  EXPECT_EQ(Widths(form->ListView1), (std::vector<int>{66, 66, 66}));

  DragTo(form->Splitter2, form->ListView1, 2);
  EXPECT_EQ(form->ListView1->width(), 2);
  EXPECT_EQ(Widths(form->ListView1), (std::vector<int>{0, 0, 0}));
}

TEST_F(MainWindowTest, WindowResizeGoesToKeywordListAndUpperRow) {
  // The extra 100 pixels of width go only to ListView4 (542 to 642) and the extra 50 of height go
  // only to the upper row (409 to 459). ListView1 keeps width 177, so its columns stay at 59.
  form->resize(form->width() + 100, form->height() + 50);
  QApplication::processEvents();
  EXPECT_EQ(RectIn("ListView1", Client()), QRect(0, 0, 177, 459));
  EXPECT_EQ(RectIn("ListView2", Client()), QRect(180, 0, 360, 459));
  EXPECT_EQ(RectIn("ListView4", Client()), QRect(543, 0, 642, 459));
  EXPECT_EQ(RectIn("PageControl1", Client()), QRect(0, 462, 1185, 278));
  EXPECT_EQ(Widths(form->ListView1), (std::vector<int>{59, 59, 59}));
}

namespace {

// A menu and the items it holds, in order.
struct MenuItems {
  const char* name;
  QStringList names, captions;
  friend void PrintTo(const MenuItems& m, std::ostream* os) { *os << m.name; }
};

class MenuTest : public MainWindowTest, public testing::WithParamInterface<MenuItems> {};

}  // namespace

// findChild finds both the menu bar and the popup menus, since each is a QWidget. actions() gives
// the items in the order they were added.
TEST_P(MenuTest, HoldsItsItems) {
  const MenuItems& c = GetParam();
  auto* menu = form->findChild<QWidget*>(c.name);
  ASSERT_NE(menu, nullptr);
  QStringList names, captions;
  for (QAction* item : menu->actions()) {
    names << item->objectName();
    captions << item->text();
    SCOPED_TRACE(item->objectName().toStdString());
    EXPECT_EQ(item->menu(), nullptr);  // no submenu: choosing the item runs its handler
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_TRUE(item->isEnabled());
  }
  EXPECT_EQ(names, c.names);
  EXPECT_EQ(captions, c.captions);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, MenuTest,
                         testing::Values(MenuItems{"MainMenu1", {"N1", "N3"}, {"设置", "搜索"}},
                                         MenuItems{"PopupMenu1", {"N2"}, {"刷新好友列表"}},
                                         MenuItems{"PopupMenu2", {"N4", "N5", "N6"}, {"添加", "删除", "清空"}}),
                         testing::PrintToStringParamName());

namespace {

// A right-click in a list's rows, or the context-menu key on the focused list, and the menu it
// opens (none for the result and coupon lists).
struct MenuOpening {
  const char* name;
  const char* list;
  QContextMenuEvent::Reason how;
  const char* menu;
  friend void PrintTo(const MenuOpening& o, std::ostream* os) { *os << o.name; }
};

class ContextMenuOpeningTest : public MainWindowTest, public testing::WithParamInterface<MenuOpening> {};

}  // namespace

TEST_P(ContextMenuOpeningTest, OpensItsListsMenuOnly) {
  const MenuOpening& c = GetParam();
  auto* list = form->findChild<kelvaro::ui::ListView*>(c.list);
  ASSERT_NE(list, nullptr);
  // Mouse-reason events go to the viewport, where the rows are drawn; keyboard-reason events go to
  // the list widget, which holds the focus.
  QWidget* target = c.how == QContextMenuEvent::Mouse ? list->viewport() : static_cast<QWidget*>(list);
  QContextMenuEvent event(c.how, QPoint(20, 20), target->mapToGlobal(QPoint(20, 20)));
  // sendEvent does not return while a context menu is open; MenuOpenedBy records the menu's name
  // and hides it, which lets the call return. It returns an empty name when no menu opened.
  const QString opened = testing_drive::MenuOpenedBy([&] { QApplication::sendEvent(target, &event); });
  EXPECT_EQ(opened, QString::fromLatin1(c.menu ? c.menu : ""));
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ContextMenuOpeningTest,
    testing::Values(MenuOpening{"FriendRowsByMouse", "ListView1", QContextMenuEvent::Mouse, "PopupMenu1"},
                    MenuOpening{"FriendListByKey", "ListView1", QContextMenuEvent::Keyboard, "PopupMenu1"},
                    MenuOpening{"KeywordRowsByMouse", "ListView4", QContextMenuEvent::Mouse, "PopupMenu2"},
                    MenuOpening{"KeywordListByKey", "ListView4", QContextMenuEvent::Keyboard, "PopupMenu2"},
                    MenuOpening{"ResultRowsByMouse", "ListView2", QContextMenuEvent::Mouse, nullptr},
                    MenuOpening{"CouponRowsByMouse", "ListView3", QContextMenuEvent::Mouse, nullptr}),
    testing::PrintToStringParamName());

// WhenModalOpens is armed before the click because the prompt is modal: the click returns only
// after the prompt closes. Escape cancels, and the cancelled prompt leaves ProfileUrl holding
// kDefaultProfileUrl.
TEST_F(MainWindowTest, SettingsItemRunsN1Click) {
  EXPECT_EQ(kDefaultProfileUrl, Text(kOffered));
  WhenModalOpens([](QWidget* d) { QTest::keyClick(KeyTarget(d), Qt::Key_Escape); });
  QMenuBar* bar = form->MainMenu1;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->N1).center());
  EXPECT_EQ(ProfileUrl, kDefaultProfileUrl);
}

namespace {

// An answer to the settings prompt, with the profile address held before, and what it stores.
struct SettingsAnswer {
  const char* name;
  const char16_t* before;
  // A plain function pointer that drives the open prompt; before presets ProfileUrl.
  void (*act)(QWidget* prompt);
  const char16_t* want;
  friend void PrintTo(const SettingsAnswer& a, std::ostream* os) { *os << a.name; }
};

// Returns null when the prompt holds no line edit named "Field".
QLineEdit* Field(QWidget* prompt) { return prompt->findChild<QLineEdit*>("Field"); }

class N1ClickTest : public MainWindowTest, public testing::WithParamInterface<SettingsAnswer> {};

}  // namespace

TEST_P(N1ClickTest, StoresTheAnswerExactly) {
  const SettingsAnswer& c = GetParam();
  ProfileUrl = c.before;
  QString caption, prompt, offered;
  // The captured strings are filled while N1Click is still inside its modal loop, and they are
  // read only after N1Click has returned.
  WhenModalOpens([&](QWidget* d) {
    caption = d->windowTitle();
    prompt = d->findChild<QLabel*>("Prompt")->text();
    offered = Field(d)->text();
    c.act(d);
  });
  // Called directly with N1 as its argument, without going through the menu.
  form->N1Click(form->N1);
  EXPECT_EQ(ToUtf8(ProfileUrl), ToUtf8(c.want));
  EXPECT_EQ(caption, QStringLiteral("输入个人资料页面"));
  EXPECT_EQ(prompt, QStringLiteral("比如http://steamcommunity.com/profiles/xxxxxxx或http://steamcommunity.com/id/xxxxxxx"));
  EXPECT_EQ(offered, QString::fromUtf16(kOffered));  // never the stored one
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, N1ClickTest,
    testing::Values(SettingsAnswer{"TypedWithBlanks", u"",
                                   [](QWidget* d) {
                                     // The leading and trailing blanks are typed too, and the case
                                     // expects them stored unchanged. Return accepts the prompt.
                                     QTest::keyClicks(Field(d), " http://steamcommunity.com/id/me ");
                                     QTest::keyClick(Field(d), Qt::Key_Return);
                                   },
                                   u" http://steamcommunity.com/id/me "},
                    SettingsAnswer{"CancelAfterAnEarlierAddress", u" http://steamcommunity.com/id/me ",
                                   [](QWidget* d) { QTest::mouseClick(Button(d, "Cancel"), Qt::LeftButton); },
                                   kOffered},
                    SettingsAnswer{"EmptiedThenOK", kOffered,
                                   [](QWidget* d) {
                                     // The case expects a single Backspace to clear the whole
                                     // offered address, so OK stores an empty text.
                                     QTest::keyClick(Field(d), Qt::Key_Backspace);
                                     QTest::mouseClick(Button(d, "OK"), Qt::LeftButton);
                                   },
                                   u""}),
    testing::PrintToStringParamName());

TEST_F(MainWindowTest, FocusOrder) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  // Records five focus stops, pressing Tab after each one. The tab bar is reported as PageControl1
  // so that object names can be compared.
  auto cycle = [&] {
    QStringList names;
    for (int i = 0; i < 5; ++i) {
      QWidget* w = QApplication::focusWidget();
      if (w == form->PageControl1->tabBar()) w = form->PageControl1;  // its tab row takes the focus
      names << (w ? w->objectName() : QString());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
  };
  EXPECT_EQ(cycle(), (QStringList{"PageControl1", "ListView3", "ListView1", "ListView2", "ListView4"}));
  // After five Tabs the focus has wrapped back to the tab row. On the second page, Memo1 takes the
  // place of ListView3 in the order.
  EXPECT_EQ(QApplication::focusWidget(), form->PageControl1->tabBar());
  ShowPage(1);
  form->PageControl1->setFocus();
  EXPECT_EQ(cycle(), (QStringList{"PageControl1", "Memo1", "ListView1", "ListView2", "ListView4"}));
}

namespace {

// A text set into the working text buffer and what the buffer then holds.
struct BufferText {
  const char* name;
  Text set, held;
  friend void PrintTo(const BufferText& b, std::ostream* os) { *os << b.name; }
};

class BufferTextTest : public MainWindowTest, public testing::WithParamInterface<BufferText> {};

}  // namespace

TEST_P(BufferTextTest, HoldsWhatWasSet) {
  form->Memo1->SetText(GetParam().set);
  EXPECT_EQ(form->Memo1->Text(), GetParam().held);
}

// SetText keeps CR, LF and no-break spaces unchanged but stops at the first NUL. For example,
// "before\0after" (12 units) holds "before", and a leading NUL leaves an empty text.
INSTANTIATE_TEST_SUITE_P(MainWindow, BufferTextTest,
                         testing::Values(BufferText{"ExactlyAsSet", u"a\r\nb\u00a0c\rd", u"a\r\nb\u00a0c\rd"},
                                         BufferText{"OnlyWhatPrecedesANul", Text(u"before\0after", 12), u"before"},
                                         BufferText{"NulFirst", Text(u"\0x", 2), u""}),
                         testing::PrintToStringParamName());

TEST_F(MainWindowTest, WorkingTextBuffer) {
  form->Memo1->SetText(u"line 1\nline 2");
  ShowPage(1);
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("line 1\nline 2"));
  EXPECT_EQ(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);

  form->Memo1->moveCursor(QTextCursor::End);
  const int revision = form->Memo1->document()->revision();
  form->Memo1->SetText(u"line 1\nline 2");  // equal: nothing happens
  // Lets any queued update run before the revision and the cursor are compared.
  QApplication::processEvents();
  EXPECT_EQ(form->Memo1->document()->revision(), revision);
  EXPECT_EQ(form->Memo1->textCursor().position(), 13);

  QTest::keyClicks(form->Memo1, "!");  // the user may type in it
  EXPECT_EQ(form->Memo1->Text(), Text(u"line 1\nline 2!"));
  form->Memo1->SetText(u"new");
  QApplication::processEvents();
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("new"));
}

TEST_F(MainWindowTest, StatusPanelSpansTheBar) {
  const QSize before = form->size();
  const Text longText(400, u'状');
  // 400 wide characters must neither grow the window nor move the panel off the bar's full width.
  form->StatusBar1->Panels()[0].SetText(longText);
  QApplication::processEvents();
  EXPECT_EQ(form->StatusBar1->Panels()[0].Text(), longText);
  EXPECT_EQ(form->size(), before);
  auto* panel = form->StatusBar1->findChild<QLabel*>("StatusPanel");
  EXPECT_GT(panel->width(), form->StatusBar1->width() - 10);
  EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
  EXPECT_TRUE(panel->alignment() & Qt::AlignLeft);
  // The whole line of text fits in the 19-pixel bar, descenders such as "_" included.
  EXPECT_GE(panel->contentsRect().height(), panel->fontMetrics().height());
  // The bar holds exactly one panel, so index 1 throws.
  EXPECT_THROW(form->StatusBar1->Panels()[1], std::out_of_range);
}

// A nickname holding line breaks or tabs is drawn on the bar's one line, as the lists draw it;
// the program reads back exactly what it set.
TEST_F(MainWindowTest, StatusPanelDrawsLineBreaksAndTabsAsBlanks) {
  const Text text = u"正在搜索库存：Ann\r\nLee\tX\n";
  form->StatusBar1->Panels()[0].SetText(text);
  EXPECT_EQ(form->StatusBar1->Panels()[0].Text(), text);
  auto* panel = form->StatusBar1->findChild<QLabel*>("StatusPanel");
  // Each CR, LF and Tab becomes one blank. "Ann\r\nLee" becomes "Ann  Lee", "\tX" becomes " X",
  // and the trailing "\n" becomes a trailing blank.
  EXPECT_EQ(panel->text(), QStringLiteral("正在搜索库存：Ann  Lee X "));
}

namespace {

// Copying a result to ask a friend for the coupon: Ctrl+C the selected row, Ctrl+Shift+C the
// whole list, each cell as held with CR, LF and Tab as blanks. Keys come as the window system
// brings them.
TEST_F(MainWindowTest, CopyKeysPutTheResultListOnTheClipboard) {
  // Input built with system_input goes to the window handle, so the window must be active first.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QClipboard* clipboard = QGuiApplication::clipboard();
  QWindow* window = form->windowHandle();
  const auto press = [&](Qt::KeyboardModifiers mods) {
    // "\x03" is the text a control key combination with C carries. processEvents is needed because
    // the key events are queued and reach Qt only on the next pass of the event loop.
    system_input::Key(window, Qt::Key_C, QStringLiteral("\x03"), mods);
    QCoreApplication::processEvents();
  };
  kelvaro::ui::ListView* results = form->ListView2;
  results->setFocus();

  // The clipboard is preset so the test can tell that both key combinations leave an empty list's
  // copy untouched.
  clipboard->setText(QStringLiteral("before"));
  press(Qt::ControlModifier);
  press(Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(clipboard->text(), QStringLiteral("before"));  // an empty list copies nothing

  for (const auto& [game, owner] : {std::pair<Text, Text>{u"Pixel\tPiracy\r\n", u"小明"}, {u"Terraria", u"Kel\nvin"}}) {
    kelvaro::ui::ListItem row = results->Items().Add();
    row.SetCaption(game);
    row.SubItems().Add(owner);
  }
  const QPoint second = results->visualRect(results->model()->index(1, 0)).center();
  // Window-system positions are relative to the window, so the cell centre is mapped from the
  // viewport into form coordinates.
  system_input::Click(window, results->viewport()->mapTo(form, second));
  QCoreApplication::processEvents();
  ASSERT_TRUE(results->Items()[1].Selected());

  press(Qt::ControlModifier);
  // Cells are joined by Tab, and the LF inside the owner becomes a blank.
  EXPECT_EQ(clipboard->text(), QStringLiteral("Terraria\tKel vin"));
  press(Qt::ControlModifier | Qt::ShiftModifier);
#ifdef Q_OS_WIN
  const QString end = QStringLiteral("\r\n");
#else
  const QString end = QStringLiteral("\n");
#endif
  // "Pixel\tPiracy\r\n" becomes "Pixel Piracy  ": one blank for the Tab and two for CR LF.
  EXPECT_EQ(clipboard->text(), QStringLiteral("游戏名称\t拥有者") + end + QStringLiteral("Pixel Piracy  \t小明") + end +
                                   QStringLiteral("Terraria\tKel vin") + end);
}

}  // namespace
