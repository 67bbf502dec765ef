#pragma once
// The main window: every control of the program, the binding of each menu item and control event
// to its handler, and the handlers themselves (their bodies live with the part they belong to:
// app/, scan/ScanCommands.cpp, search/SearchCommands.cpp).

#include "app/toolkit/ListView.h"
#include "app/toolkit/Memo.h"
#include "app/toolkit/PageControl.h"
#include "app/toolkit/StatusBar.h"

#include <QMainWindow>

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
  void AnalysisFriends();
  void AnalysisInventory();
  void ListView1SelectItem(QObject* Sender, kelvaro::ui::ListItem Item, bool Selected);
  void N1Click(QObject* Sender);
  void N3Click(QObject* Sender);
  void N6Click(QObject* Sender);
  void N5Click(QObject* Sender);
  void N4Click(QObject* Sender);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createFont();
  void createUpperRow();
  void createPageControl();
  void createMenus();
  void createWindowSplitter();
  void createFocusOrder();
  void createBindings();

  QSplitter* upperRow_ = nullptr;      // ListView1 | Splitter2 | ListView2 | Splitter3 | ListView4
  QSplitter* windowSplit_ = nullptr;   // upper row / Splitter1 / PageControl1
};
