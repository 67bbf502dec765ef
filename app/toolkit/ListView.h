// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Report-style list: rows of a caption and sub-items, shown in columns with grid lines.
// The rows live in the list's own model (ListModel.h, with the contract of its handles and
// texts); ListItems, ListColumns and ListUpdate are the list's ways to them.
//
// A change of the rows is laid out and painted once: the list's pending layout is done just
// before its window paints, not inside the paint (where it would ask for a second paint), and
// while a command runs, no more than once a frame.

#include "app/toolkit/ListItem.h"
#include "app/toolkit/ListModel.h"
#include "text/Text.h"

#include <QPointer>
#include <QTableView>
#include <functional>
#include <initializer_list>
#include <span>

namespace kelvaro::ui {

class ListView;

class ListItems {
 public:
  explicit ListItems(ListView* list) : list_(list) {}
  // Appends a row with an empty caption and no sub-items.
  ListItem Add();
  // Appends a row of these cells, the caption first, without making a handle: how many rows
  // go in at once.
  void AddRow(std::initializer_list<kelvaro::TextView> cells);
  // Appends rows of three cells whose texts lie in texts, which the list takes over: rows made
  // elsewhere go in without a copy. All or nothing.
  void AdoptRows(kelvaro::TextBlocks&& texts, std::span<const std::array<kelvaro::TextView, 3>> rows);
  int Count() const;
  // The row at 0-based place i; fails with ListIndexError outside 0 <= i < Count().
  ListItem operator[](int i) const;
  void Clear();
  // Rows appended between BeginUpdate and the matching EndUpdate reach the screen together at
  // EndUpdate; the list itself counts and gives them at once. Pairs nest.
  void BeginUpdate();
  void EndUpdate();

 private:
  ListView* list_;
};

// Rows appended while it lives reach the screen together when it ends (BeginUpdate and
// EndUpdate as a pair, also when an exception ends it).
class ListUpdate {
 public:
  explicit ListUpdate(ListView* list);
  ~ListUpdate();
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

 private:
  ListView* list_;
};

class ListColumn {
 public:
  ListColumn(ListView* list, int index) : list_(list), index_(index) {}
  int Width() const;
  void SetWidth(int width);

 private:
  ListView* list_;
  int index_;
};

class ListColumns {
 public:
  explicit ListColumns(ListView* list) : list_(list) {}
  // Appends a column; without a width it gets the default of 50 pixels.
  ListColumn Add(const kelvaro::Text& caption, int width = kDefaultWidth);
  int Count() const;
  ListColumn operator[](int i) const { return ListColumn(list_, i); }

  static constexpr int kDefaultWidth = 50;

 private:
  ListView* list_;
};

class ListView : public QTableView {
  Q_OBJECT

 public:
  explicit ListView(QWidget* parent = nullptr);

  ListItems Items() { return ListItems(this); }
  ListColumns Columns() { return ListColumns(this); }
  void Clear() { Items().Clear(); }
  // The first selected row in list order, or none.
  ListItem Selected() const;
  int SelCount() const;

  // Raised once for each row whose selection state changes: rows that stop being selected first,
  // then the row that becomes selected. Never for rows removed by Delete or Clear.
  std::function<void(QObject* Sender, ListItem Item, bool Selected)> OnSelectItem;
  // Raised after every change of the list's width or height, the first layout included.
  std::function<void(QObject* Sender)> OnResize;
  // Raised by Enter on the selected row and by a double-click on a row, with that row.
  std::function<void(QObject* Sender, ListItem Item)> OnActivate;
  // Raised by the paste keys (Ctrl+V, Shift+Insert) with the clipboard's text, empty when it
  // holds none.
  std::function<void(QObject* Sender, kelvaro::Text Text)> OnPaste;
  // Raised by the Delete key.
  std::function<void(QObject* Sender)> OnDelete;

  ListModel* Model() const { return model_; }

  // What the copy keys put on the clipboard: the selected row's cells joined by Tab, one line;
  // or the whole list, the header captions first, each line ended by lineEnd. CR, LF and Tab in
  // a cell become blanks, so a line stays a row. Empty when there is nothing to copy.
  QString CopyText(bool wholeList, const QString& lineEnd) const;
  bool IsRowSelected(int row) const;

  // Selects row (or no row, for -1) without raising OnSelectItem: the program puts the
  // selection where the lists already agree, so nothing is to be fetched.
  void SelectQuietly(int row);
  // While the list's own context menu is open the selection stays highlighted, so the user sees
  // which row the command will take, though the focus is in the menu.
  void SetMenuOpen(bool open);

  // Does the layout the list's rows are waiting for, if any: before its window paints, and
  // before anything reads the list's geometry.
  void LayOutPending();

  void doItemsLayout() override;

 protected:
  void updateGeometries() override;
  bool event(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void initViewItemOption(QStyleOptionViewItem* option) const override;
  // Ctrl+C copies the selected row, Ctrl+Shift+C the whole list (CopyText); Enter, the paste
  // keys and Delete raise their events where the list has a handler for them.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The scroll bars' frames mark nothing for painting themselves while it lives (ListView.cpp).
  class FramesHeld {
   public:
    explicit FramesHeld(ListView* list);
    ~FramesHeld();
    FramesHeld(const FramesHeld&) = delete;
    FramesHeld& operator=(const FramesHeld&) = delete;

   private:
    struct Frame {
      QPointer<QWidget> widget;
      QRect geometry;
      bool visible = false;
    };
    ListView* list_;
    Frame frames_[2];
    int count_ = 0;
  };

  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  bool raiseKeyEvent(QKeyEvent* event);
  void fitRowHeight();

  ListModel* model_;
  bool quiet_ = false;     // SelectQuietly is changing the selection
  bool menuOpen_ = false;
  bool inTimer_ = false;     // Qt's timers are running: its delayed layout may come from them
  bool layoutDue_ = false;   // a delayed layout was kept back for the next paint
};

}  // namespace kelvaro::ui
