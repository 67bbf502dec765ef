// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the command tests: a window to drive, a person answering its dialogs, menu choices
// made with the mouse, and small friend pages and inventories from the test-page library.

#include "app/TForm1.h"
#include "app/Unit1.h"
#include "app/toolkit/Application.h"
#include "app/toolkit/Browser.h"
#include "tools/pages/Pages.h"
#include "Drive.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace commands_test {

using kelvaro::Text;

inline std::string Utf8(const Text& t) { return kelvaro::ToUtf8(t); }

// Every dialog the window opens is answered as a person would: message boxes and the error
// report with Enter, the input prompt by answerInput. What each showed is kept in order.
class Person {
 public:
  struct Shown {
    std::string title, text;
    bool error = false;
    bool operator==(const Shown&) const = default;
  };

  explicit Person(std::function<void(QWidget*)> answerInput = {}) : answerInput_(std::move(answerInput)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(2);
  }

  std::vector<Shown> shown;
  std::function<void()> onShown;  // called after each dialog is recorded, before it is answered

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Shown& s : shown) out.push_back(s.text);
    return out;
  }

 private:
  void poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    // Dialogs live on the stack, so a later one may have an earlier one's address: mark each.
    if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool()) return;
    dialog->setProperty("answered", true);
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      shown.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                       box->icon() == QMessageBox::Critical});
      if (onShown) onShown();
      QTest::keyClick(testing_drive::KeyTarget(box), Qt::Key_Return);
    } else {
      shown.push_back({dialog->windowTitle().toStdString(), "(input)", false});
      if (answerInput_) answerInput_(dialog);
    }
  }

  std::function<void(QWidget*)> answerInput_;
  QTimer timer_;
};

// The system's browser replaced for as long as it lives: every address the window has it open,
// in order, and nothing started.
class BrowserRecorder {
 public:
  BrowserRecorder() {
    kelvaro::ui::SetUrlOpener([this](const QUrl& url) {
      opened.push_back(url.toString().toStdString());
      return true;
    });
  }
  ~BrowserRecorder() { kelvaro::ui::SetUrlOpener({}); }
  BrowserRecorder(const BrowserRecorder&) = delete;
  BrowserRecorder& operator=(const BrowserRecorder&) = delete;

  std::vector<std::string> opened;
};

class CommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    kelvaro::ui::Application::SetTitle(u"Kelvaro");
    ProfileUrl.clear();
    form = new TForm1;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  void TearDown() override { delete form; }

  // A right-click in the list, then a click on the item of the menu that opened.
  // The menu is modal: this returns once the chosen command has run.
  void ChooseFromContextMenu(kelvaro::ui::ListView* list, QMenu* menu, QAction* item) {
    QWidget* viewport = list->viewport();
    const QPoint at(5, viewport->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    const QString opened = testing_drive::MenuOpenedBy([&] { QApplication::sendEvent(viewport, &event); },
                                                       [item](QMenu* open) {
                                                         QTest::mouseClick(open, Qt::LeftButton, {},
                                                                           open->actionGeometry(item).center());
                                                       });
    ASSERT_EQ(opened, menu->objectName());
  }
  void ChooseFromMenuBar(QAction* item) {
    QMenuBar* bar = form->MainMenu1;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
  }
  QPoint RowCenter(kelvaro::ui::ListView* list, int row) const {
    return list->visualRect(list->model()->index(row, 0)).center();
  }
  void ClickRow(kelvaro::ui::ListView* list, int row, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, RowCenter(list, row));
  }
  // For input as the window system brings it: the window takes the keys.
  void Activate() {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // Places in the window's coordinates, as the window system gives them.
  QPoint InWindow(QWidget* w, QPoint at) const { return w->mapTo(form, at); }
  QPoint Row(kelvaro::ui::ListView* list, int row) const { return InWindow(list->viewport(), RowCenter(list, row)); }

  // The rows of a list as caption and sub-items, for whole-list comparisons.
  static std::vector<std::vector<std::string>> Rows(kelvaro::ui::ListView* list) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < list->Items().Count(); ++i) {
      kelvaro::ui::ListItem item = list->Items()[i];
      std::vector<std::string> row{Utf8(item.Caption())};
      for (int k = 0; k < item.SubItems().Count(); ++k) row.push_back(Utf8(item.SubItems()[k]));
      rows.push_back(row);
    }
    return rows;
  }
  void AddRow(kelvaro::ui::ListView* list, std::vector<Text> cells) {
    kelvaro::ui::ListItem item = list->Items().Add();
    item.SetCaption(cells.at(0));
    for (std::size_t k = 1; k < cells.size(); ++k) item.SubItems().Add(cells[k]);
  }
  std::string Status() const { return Utf8(form->StatusBar1->Panels()[0].Text()); }

  TForm1* form = nullptr;
};

// A friend of a friend page, in UTF-8: the page's own texts, verbatim.
struct PageFriend {
  std::string nickname, profileUrl, persona = "online", smallText = "Online";
};
// The friend page as the site sends it, from the test-page library.
inline std::string FriendPage(const std::vector<PageFriend>& friends) {
  std::vector<kelvaro::pages::Friend> page;
  for (const PageFriend& f : friends)
    page.push_back({.nickname = kelvaro::FromUtf8(f.nickname),
                    .profileUrl = kelvaro::FromUtf8(f.profileUrl),
                    .persona = kelvaro::FromUtf8(f.persona),
                    .smallText = kelvaro::FromUtf8(f.smallText),
                    .status = {}});  // the rows are read from the window, not from the table
  return Utf8(kelvaro::pages::FriendPage(page));
}

// An inventory document holding a 50% coupon for each game, in order, from the test-page
// library.
inline std::string Inventory(const std::vector<std::string>& games) {
  std::vector<kelvaro::pages::Item> items;
  for (const std::string& game : games) items.push_back(kelvaro::pages::Coupon(u"50", kelvaro::FromUtf8(game)));
  return Utf8(kelvaro::pages::Inventory(items));
}

}  // namespace commands_test
