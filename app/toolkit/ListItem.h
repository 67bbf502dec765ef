// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A handle on one row of a ListView: its caption and sub-items, its place and selection.
// What a handle keeps, and how long the texts it gives stay valid, is the list model's
// contract (ListModel.h).

#include "text/Text.h"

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

// What the handles on one row share. Made when a handle on the row is first asked for and
// gone with the last of them. While the row is in a list, model and index say where; once the
// row is deleted or its list cleared, texts holds a copy of its cells (caption first).
struct RowHandle : std::enable_shared_from_this<RowHandle> {
  ListModel* model = nullptr;
  int index = -1;
  std::vector<kelvaro::Text> texts;
  ~RowHandle();
};

class SubItemList {
 public:
  explicit SubItemList(std::shared_ptr<RowHandle> row) : row_(std::move(row)) {}
  // The text becomes the row's last sub-item.
  void Add(kelvaro::TextView text);
  // Sub-item k; fails with ListIndexError when the row has no sub-item k.
  kelvaro::Text operator[](long long k) const;
  int Count() const;

 private:
  std::shared_ptr<RowHandle> row_;
};

class ListItem {
 public:
  ListItem() = default;
  explicit ListItem(std::shared_ptr<RowHandle> row) : row_(std::move(row)) {}

  // False for the "none" that a list without a selected row gives.
  explicit operator bool() const { return row_ != nullptr; }
  bool operator==(const ListItem& other) const { return row_ == other.row_; }

  kelvaro::Text Caption() const { return kelvaro::Text(CaptionView()); }
  // The caption without a copy; how long it stays valid: ListModel.h.
  kelvaro::TextView CaptionView() const;
  void SetCaption(kelvaro::TextView caption);
  SubItemList SubItems() const;
  // The row's selection state in its list now; false once deleted.
  bool Selected() const;
  // Removes the row; the rows after it move up one place.
  void Delete();
  // 0-based place in the list, -1 once deleted.
  int Index() const;

 private:
  RowHandle& row() const;

  std::shared_ptr<RowHandle> row_;
};

}  // namespace kelvaro::ui
