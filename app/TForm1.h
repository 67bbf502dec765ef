// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: every control of the program, the binding of each menu item and control event
// to its handler, and the handlers themselves (their bodies live in app/commands/, one file per
// group of commands; the settings command beside the profile address in Unit1.cpp).

#include "app/toolkit/ListView.h"
#include "app/toolkit/Memo.h"
#include "app/toolkit/PageControl.h"
#include "app/toolkit/StatusBar.h"
#include "net/HttpClient.h"

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <vector>

namespace kelvaro {
class FriendPageScan;
}

class QAction;
class QMenu;
class QMenuBar;
class QSplitter;
class QSplitterHandle;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, in declaration order. The window owns them all.
  kelvaro::net::HttpClient Friend;  // the friend page; follows no redirect
  kelvaro::ui::PageControl* PageControl1 = nullptr;
  QSplitterHandle* Splitter1 = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QAction* N1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  kelvaro::ui::Memo* Memo1 = nullptr;
  kelvaro::ui::ListView* ListView1 = nullptr;
  kelvaro::ui::ListView* ListView2 = nullptr;
  QSplitterHandle* Splitter2 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* N2 = nullptr;
  kelvaro::ui::ListView* ListView3 = nullptr;
  kelvaro::net::HttpClient Inventory;  // the inventory documents; follows two redirects
  QAction* N3 = nullptr;
  kelvaro::ui::StatusBar* StatusBar1 = nullptr;
  QSplitterHandle* Splitter3 = nullptr;
  kelvaro::ui::ListView* ListView4 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* N4 = nullptr;
  QAction* N5 = nullptr;
  QAction* N6 = nullptr;

  // Handlers, in declaration order.
  void ListView1Resize(QObject* Sender);
  void N2Click(QObject* Sender);
  void FormCreate(QObject* Sender);
  // The rows of the friend page scanned beside its fetch into the friend list; the buffer keeps
  // the page's unscanned rest.
  void AnalysisFriends(const kelvaro::Text& page, kelvaro::FriendPageScan& scan);
  void AnalysisInventory();
  void ListView1SelectItem(QObject* Sender, kelvaro::ui::ListItem Item, bool Selected);
  void N1Click(QObject* Sender);
  void N3Click(QObject* Sender);
  void N6Click(QObject* Sender);
  void N5Click(QObject* Sender);
  void N4Click(QObject* Sender);
  void ListView4Paste(QObject* Sender, kelvaro::Text Text);
  void ListView1Activate(QObject* Sender, kelvaro::ui::ListItem Item);
  void ListView2Activate(QObject* Sender, kelvaro::ui::ListItem Item);

  // The search run's pause before each friend; tests put a shorter one here.
  std::function<void(int milliseconds)> Sleep;
  // True while the search run walks the friends.
  bool searching() const { return searching_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void createFont();
  void createUpperRow();
  void createPageControl();
  void createMenus();
  void createWindowSplitter();
  void createFocusOrder();
  void createBindings();
  void createClients();

  friend class SearchRunScope;
  bool searching_ = false;
  // The profile address of each result row's owner, in the result list's order: the friend whose
  // coupons gave the row (nicknames repeat). Each friend's address is kept once, for all its rows.
  std::vector<kelvaro::Text> resultProfiles_;
  std::vector<std::uint32_t> resultOwners_;  // for each result row, its owner's place in resultProfiles_

  QSplitter* upperRow_ = nullptr;      // ListView1 | Splitter2 | ListView2 | Splitter3 | ListView4
  QSplitter* windowSplit_ = nullptr;   // upper row / Splitter1 / PageControl1
};
