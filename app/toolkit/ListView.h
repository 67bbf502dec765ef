// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Report-style list: rows of a caption and sub-items, shown in columns with grid lines.
// Rows live in the list's own model so appending and filling the last row cost O(1) however many
// rows the list holds; a ListItem handle stays valid while rows are appended or deleted elsewhere,
// until its own row is deleted or the list is cleared (after that it is detached and inert).

#include "text/Text.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelvaro::ui {

// Reading a sub-item the row does not have: "List index out of bounds (k)".
class ListIndexError : public std::out_of_range {
 public:
  explicit ListIndexError(long long index);
};

class ListModel;

struct ListRow {
  kelvaro::Text caption;
  std::vector<kelvaro::Text> subItems;
  ListModel* model = nullptr;  // null once the row is deleted or its list cleared
  int index = -1;              // place in the list while attached
};

class SubItemList {
 public:
  explicit SubItemList(std::shared_ptr<ListRow> row) : row_(std::move(row)) {}
  // The text becomes the row's last sub-item.
  void Add(kelvaro::Text text);
  // Sub-item k; fails with ListIndexError when the row has no sub-item k.
  kelvaro::Text operator[](long long k) const;
  int Count() const;

 private:
  std::shared_ptr<ListRow> row_;
};

class ListItem {
 public:
  ListItem() = default;
  explicit ListItem(std::shared_ptr<ListRow> row) : row_(std::move(row)) {}

  // False for the "none" that a list without a selected row gives.
  explicit operator bool() const { return row_ != nullptr; }
  bool operator==(const ListItem& other) const { return row_ == other.row_; }

  kelvaro::Text Caption() const;
  // The caption without a copy, valid while this handle lives and the caption is not set again.
  kelvaro::TextView CaptionView() const;
  void SetCaption(kelvaro::Text caption);
  SubItemList SubItems() const;
  // The row's selection state in its list now; false once deleted.
  bool Selected() const;
  // Removes the row; the rows after it move up one place.
  void Delete();
  // 0-based place in the list, -1 once deleted.
  int Index() const;

 private:
  ListRow& row() const;

  std::shared_ptr<ListRow> row_;
};

class ListView;

class ListItems {
 public:
  explicit ListItems(ListView* list) : list_(list) {}
  // Appends a row with an empty caption and no sub-items.
  ListItem Add();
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

class ListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ListModel(QObject* parent);
  ~ListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  std::shared_ptr<ListRow> Append();
  void Remove(int index);
  void Clear();
  void AddColumn(const kelvaro::Text& caption);
  void CellChanged(const ListRow& row, int column);
  // The whole text of a cell the view shows, or null for an empty place.
  const kelvaro::Text* CellAt(int row, int column) const;
  const std::shared_ptr<ListRow>& RowAt(int index) const { return rows_[static_cast<std::size_t>(index)]; }
  // The column header captions, in column order.
  std::vector<const kelvaro::Text*> Headers() const {
    std::vector<const kelvaro::Text*> out;
    for (const kelvaro::Text& caption : columns_) out.push_back(&caption);
    return out;
  }
  int Count() const { return static_cast<int>(rows_.size()); }
  bool Changing() const { return changing_; }
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

 private:
  class SelectionKeeper;

  std::vector<std::shared_ptr<ListRow>> rows_;
  std::vector<kelvaro::Text> columns_;
  bool changing_ = false;  // rows are being removed: no selection events for them
  int updating_ = 0;       // BeginUpdate depth
  int shown_ = 0;          // rows the view has been told of; the rest wait for EndUpdate
  void showPending();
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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void initViewItemOption(QStyleOptionViewItem* option) const override;
  // Ctrl+C copies the selected row, Ctrl+Shift+C the whole list (CopyText).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void fitRowHeight();

  ListModel* model_;
  bool quiet_ = false;     // SelectQuietly is changing the selection
  bool menuOpen_ = false;
};

}  // namespace kelvaro::ui
