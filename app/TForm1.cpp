// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TForm1.h"

#include "app/Unit1.h"
#include "app/toolkit/Application.h"
#include "app/toolkit/QtText.h"
#include "app/toolkit/Waiting.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <functional>

using kelvaro::ui::Application;
using kelvaro::ui::ListView;

namespace {

// Sizes of the window at 96 dots per inch; Qt scales them on denser screens.
constexpr int kClientWidth = 1085;
constexpr int kClientHeight = 690;
constexpr int kSplitterWidth = 3;
constexpr int kFriendListWidth = 177;
constexpr int kResultListWidth = 360;
constexpr int kUpperRowHeight = 409;
constexpr int kPageControlHeight = 278;
constexpr int kStatusBarHeight = 19;

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QAction* NamedAction(QAction* action, const char* name) {
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), Sleep(kelvaro::ui::Sleep) {
  Form1 = this;
  Application::RegisterForm(this);
  setObjectName("Form1");
  setWindowTitle(kelvaro::ui::ToQString(Application::Title()));

  createFont();
  createUpperRow();
  createPageControl();
  createWindowSplitter();
  createMenus();
  createFocusOrder();
  createBindings();
  createClients();

  resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
  layout()->activate();
  windowSplit_->setSizes({kUpperRowHeight, kPageControlHeight});
  upperRow_->setSizes({kFriendListWidth, kResultListWidth, kClientWidth - kFriendListWidth - kResultListWidth - 2 * kSplitterWidth});

  FormCreate(this);
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::createFont() {
  QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                   ? QFont(QStringLiteral("Tahoma"))
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
}

void TForm1::createUpperRow() {
  upperRow_ = Named(new QSplitter(Qt::Horizontal), "UpperRow");
  upperRow_->setHandleWidth(kSplitterWidth);
  upperRow_->setChildrenCollapsible(false);

  ListView1 = Named(new ListView, "ListView1");
  ListView1->Columns().Add(u"昵称");
  ListView1->Columns().Add(u"资料页面");
  ListView1->Columns().Add(u"状态");

  ListView2 = Named(new ListView, "ListView2");
  ListView2->Columns().Add(u"游戏名称", 200);
  ListView2->Columns().Add(u"拥有者", 150);

  ListView4 = Named(new ListView, "ListView4");
  ListView4->Columns().Add(u"");

  // What a screen reader calls each list (the keyword list's one column has no header text).
  ListView1->setAccessibleName(QStringLiteral("好友列表"));
  ListView2->setAccessibleName(QStringLiteral("搜索结果"));
  ListView4->setAccessibleName(QStringLiteral("关键字列表"));

  upperRow_->addWidget(ListView1);
  upperRow_->addWidget(ListView2);
  upperRow_->addWidget(ListView4);
  // A change of the window's width goes to the keyword list alone.
  upperRow_->setStretchFactor(0, 0);
  upperRow_->setStretchFactor(1, 0);
  upperRow_->setStretchFactor(2, 1);
  Splitter2 = Named(upperRow_->handle(1), "Splitter2");
  Splitter3 = Named(upperRow_->handle(2), "Splitter3");
  // A screen reader walks the lists in the order they stand, left to right; the handles stay on
  // top, where their mouse area reaches over the lists' edges.
  for (QWidget* list : {ListView1, ListView2, ListView4}) list->raise();
  for (int i = 0; i < upperRow_->count(); ++i) upperRow_->handle(i)->raise();
}

void TForm1::createPageControl() {
  PageControl1 = Named(new kelvaro::ui::PageControl, "PageControl1");

  TabSheet1 = Named(new QWidget, "TabSheet1");
  ListView3 = Named(new ListView(TabSheet1), "ListView3");
  ListView3->Columns().Add(u"游戏名", 150);
  ListView3->Columns().Add(u"折扣力度", 75);
  ListView3->Columns().Add(u"有效日期", 200);
  ListView3->setAccessibleName(QStringLiteral("优惠券列表"));
  StatusBar1 = Named(new kelvaro::ui::StatusBar(TabSheet1), "StatusBar1");
  StatusBar1->setFixedHeight(kStatusBarHeight);
  QFont statusFont = QApplication::font("QStatusBar");
  statusFont.setResolveMask(QFont::AllPropertiesResolved);  // the status bar keeps the system's font
  StatusBar1->setFont(statusFont);
  StatusBar1->ProgressBar()->setAccessibleName(QStringLiteral("搜索进度"));
  auto* page1 = new QVBoxLayout(TabSheet1);
  page1->setContentsMargins(0, 0, 0, 0);
  page1->setSpacing(0);
  page1->addWidget(ListView3);
  page1->addWidget(StatusBar1);

  TabSheet2 = Named(new QWidget, "TabSheet2");
  Memo1 = Named(new kelvaro::ui::Memo(TabSheet2), "Memo1");
  Memo1->SetText(u"Memo1");
  auto* page2 = new QVBoxLayout(TabSheet2);
  page2->setContentsMargins(0, 0, 0, 0);
  page2->addWidget(Memo1);

  PageControl1->addTab(TabSheet1, QStringLiteral("TabSheet1"));
  PageControl1->addTab(TabSheet2, QStringLiteral("TabSheet2"));
  PageControl1->setCurrentWidget(TabSheet1);
}

void TForm1::createWindowSplitter() {
  windowSplit_ = Named(new QSplitter(Qt::Vertical), "WindowSplitter");
  windowSplit_->setHandleWidth(kSplitterWidth);
  windowSplit_->setChildrenCollapsible(false);
  windowSplit_->addWidget(upperRow_);
  windowSplit_->addWidget(PageControl1);
  // A change of the window's height goes to the upper row; the page control keeps its height.
  windowSplit_->setStretchFactor(0, 1);
  windowSplit_->setStretchFactor(1, 0);
  Splitter1 = Named(windowSplit_->handle(1), "Splitter1");
  Splitter1->setCursor(Qt::SizeVerCursor);
  setCentralWidget(windowSplit_);
}

void TForm1::createMenus() {
  // Both menu-bar items are items of the bar itself: choosing one runs its handler at once.
  MainMenu1 = Named(menuBar(), "MainMenu1");
  N1 = NamedAction(MainMenu1->addAction(QStringLiteral("设置")), "N1");
  N3 = NamedAction(MainMenu1->addAction(QStringLiteral("搜索")), "N3");

  PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
  N2 = NamedAction(PopupMenu1->addAction(QStringLiteral("刷新好友列表")), "N2");

  PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
  N4 = NamedAction(PopupMenu2->addAction(QStringLiteral("添加")), "N4");
  N5 = NamedAction(PopupMenu2->addAction(QStringLiteral("删除")), "N5");
  N6 = NamedAction(PopupMenu2->addAction(QStringLiteral("清空")), "N6");

  kelvaro::ui::SetPopupMenu(ListView1, PopupMenu1);
  kelvaro::ui::SetPopupMenu(ListView4, PopupMenu2);
}

void TForm1::createFocusOrder() {
  setTabOrder(PageControl1->tabBar(), ListView3);
  setTabOrder(ListView3, Memo1);
  setTabOrder(Memo1, ListView1);
  setTabOrder(ListView1, ListView2);
  setTabOrder(ListView2, ListView4);
  PageControl1->setFocus();
}

void TForm1::createBindings() {
  using kelvaro::ui::OnClick;
  OnClick(N1, this, &TForm1::N1Click);
  OnClick(N3, this, &TForm1::N3Click);
  OnClick(N2, this, &TForm1::N2Click);
  OnClick(N4, this, &TForm1::N4Click);
  OnClick(N5, this, &TForm1::N5Click);
  OnClick(N6, this, &TForm1::N6Click);
  // The events go to the handlers by member pointer, as the menu items do.
  ListView1->OnResize = std::bind_front(&TForm1::ListView1Resize, this);
  ListView1->OnSelectItem = std::bind_front(&TForm1::ListView1SelectItem, this);
  ListView1->OnActivate = std::bind_front(&TForm1::ListView1Activate, this);
  ListView2->OnActivate = std::bind_front(&TForm1::ListView2Activate, this);
  ListView4->OnPaste = std::bind_front(&TForm1::ListView4Paste, this);
  ListView4->OnDelete = std::bind_front(&TForm1::N5Click, this);  // the Delete key does as "删除" does
}

void TForm1::createClients() {
  Friend.HandleRedirects = false;
  Friend.AllowCookies = true;
  Inventory.HandleRedirects = true;
  Inventory.RedirectMaximum = 3;
  Inventory.AllowCookies = true;
  // Every fetch waits with the window alive; closing the window cancels it.
  for (kelvaro::net::HttpClient* client : {&Friend, &Inventory})
    client->SetRunner([](const std::function<void()>& work, std::stop_source stop) {
      kelvaro::ui::RunAside(work, [stop]() mutable { stop.request_stop(); });
    });
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // F10 opens the menu bar for the keyboard, as Alt does.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier) {
    kelvaro::ui::OpenMenuBarByKeyboard(MainMenu1);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (Application::MayClose(this))
    event->accept();
  else
    event->ignore();  // a command is running in the pump; the window closes after it
}

void TForm1::FormCreate(QObject* /*Sender*/) {}

// Friend list columns: each a third of the whole control's width, border included.
void TForm1::ListView1Resize(QObject* /*Sender*/) {
  const int w = ListView1->width() / 3;
  ListView1->Columns()[0].SetWidth(w);
  ListView1->Columns()[1].SetWidth(ListView1->Columns()[0].Width());
  ListView1->Columns()[2].SetWidth(ListView1->Columns()[0].Width());
}
