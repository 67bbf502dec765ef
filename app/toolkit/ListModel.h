// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of a ListView and the model Qt's view reads them through.
//
// Rows are records in one array; their texts are copied into blocks of the list's own that
// never move. So a row costs no heap block of its own, appending and filling the last row cost
// O(1) however many rows the list holds, and Clear frees a list of any size in a few blocks.
//
// The contract:
// - A text view of a cell (ListItem::CaptionView, ListModel::Cell) stays valid while rows and
//   sub-items are added; it ends when that cell is set again, its row is deleted, the list is
//   cleared, or the list's texts are compacted (below).
// - A ListItem handle is made only when one is asked for (Items()[i], Items().Add(), the
//   selection and its event); rows added with AddRow have none. A handle follows its row while
//   rows are added or deleted elsewhere. When its row is deleted or the list is cleared, it
//   takes a copy of the row's texts and is detached: still readable and settable, at index -1,
//   in no list.
// - A caption set again and a deleted row leave their old texts in the blocks as dead text.
//   Once the dead text exceeds the live text and a block's worth, the change that made it
//   copies the live texts into fresh blocks (ending every view into the list), so a list
//   holds at most about twice its live text.
//
// A list filled with many rows gets its memory fresh from the system, and each page of it costs
// a fault when first written: the row array, like the text blocks, is placed on huge pages
// where the system has them (tens of faults for 200,000 rows instead of thousands).

#include "app/toolkit/ListItem.h"
#include "text/Text.h"
#include "text/TextBlocks.h"

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kelvaro::ui {

using kelvaro::TextBlocks;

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

  int Count() const { return static_cast<int>(rows_.size()); }
  // Appends a row of these cells, the caption first, with no handle made for it.
  void AddRow(std::initializer_list<kelvaro::TextView> cells);
  // Appends rows of three cells whose texts lie in texts, taking texts over instead of copying
  // them; all or nothing.
  void AdoptRows(TextBlocks&& texts, std::span<const std::array<kelvaro::TextView, 3>> rows);
  // Appends a row with an empty caption and no sub-items, and gives its handle.
  std::shared_ptr<RowHandle> Append();
  // The handle on row i (0 <= i < Count()), made now if the row has none.
  std::shared_ptr<RowHandle> Handle(int i);

  // Cell k of row i: 0 the caption, k the sub-item k - 1; the empty view past its last.
  kelvaro::TextView Cell(int i, int k) const;
  // The caption and sub-items row i has.
  int Cells(int i) const { return static_cast<int>(rows_[static_cast<std::size_t>(i)].count); }
  void SetCell(int i, int k, kelvaro::TextView text);
  // The text becomes row i's last sub-item.
  void AddCell(int i, kelvaro::TextView text);
  // The whole text of a cell the view shows, or nothing for an empty place.
  std::optional<kelvaro::TextView> CellAt(int row, int column) const;

  void Remove(int index);
  void Clear();
  void AddColumn(const kelvaro::Text& caption);
  // The column header captions, in column order.
  const std::vector<kelvaro::Text>& Headers() const { return columns_; }
  // The code units the list's text blocks hold, live and dead.
  std::size_t TextUnitsHeld() const { return texts_.Live() + texts_.Dead(); }
  bool Changing() const { return changing_; }
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

 private:
  friend struct RowHandle;
  class SelectionKeeper;

  struct Row {
    static constexpr std::size_t kInline = 3;  // every list of the window has at most three columns
    std::array<kelvaro::TextView, kInline> cells{};
    std::unique_ptr<std::vector<kelvaro::TextView>> more;  // cells past the inline ones
    std::uint32_t count = 1;                               // the caption and the sub-items
    RowHandle* handle = nullptr;
    kelvaro::TextView& at(std::size_t k) { return k < kInline ? cells[k] : (*more)[k - kInline]; }
    kelvaro::TextView at(std::size_t k) const { return k < kInline ? cells[k] : (*more)[k - kInline]; }
  };

  void push(Row row);
  void detach(Row& row);
  void dropTexts(const Row& row);
  void compactIfDue();
  void cellChanged(int i, int column);
  void showPending();

  std::vector<Row, kelvaro::BlockAllocator<Row>> rows_;
  TextBlocks texts_;
  std::vector<kelvaro::Text> columns_;
  bool changing_ = false;  // rows are being removed: no selection events for them
  int updating_ = 0;       // BeginUpdate depth
  int shown_ = 0;          // rows the view has been told of; the rest wait for EndUpdate
};

}  // namespace kelvaro::ui
