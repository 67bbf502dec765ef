// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/ListItem.h"

#include "app/toolkit/ListModel.h"
#include "app/toolkit/ListView.h"

#include <string>

namespace kelvaro::ui {

ListIndexError::ListIndexError(long long index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

void SubItemList::Add(kelvaro::TextView text) {
  if (row_->model)
    row_->model->AddCell(row_->index, text);
  else
    row_->texts.emplace_back(text);
}

// Sub-item k is cell k + 1 because cell 0 is the caption: for a row with caption and two
// sub-items, k = 1 reads cell 2, and k = 2 or k = -1 throws ListIndexError.
kelvaro::Text SubItemList::operator[](long long k) const {
  if (k < 0 || k >= Count()) throw ListIndexError(k);
  const int cell = static_cast<int>(k) + 1;
  if (row_->model) return kelvaro::Text(row_->model->Cell(row_->index, cell));
  return row_->texts[static_cast<std::size_t>(cell)];
}

int SubItemList::Count() const {
  // The caption is counted in the row's cells but is not a sub-item, hence the minus one; a row
  // with only its caption gives 0.
  return (row_->model ? row_->model->Cells(row_->index) : static_cast<int>(row_->texts.size())) - 1;
}

RowHandle& ListItem::row() const {
  if (!row_) throw std::logic_error("No list row");  // the "none" of a list without a selection
  return *row_;
}

SubItemList ListItem::SubItems() const {
  // Called only for its check, so a "none" item throws before a SubItemList is made.
  row();
  return SubItemList(row_);
}

kelvaro::TextView ListItem::CaptionView() const {
  const RowHandle& r = row();
  return r.model ? r.model->Cell(r.index, 0) : kelvaro::TextView(r.texts.front());
}

void ListItem::SetCaption(kelvaro::TextView caption) {
  RowHandle& r = row();
  if (r.model)
    r.model->SetCell(r.index, 0, caption);
  else
    r.texts.front() = kelvaro::Text(caption);
}

bool ListItem::Selected() const {
  // A detached row has no model and reads as not selected; so does a row whose model is not
  // parented by a ListView.
  if (!row().model) return false;
  auto* list = qobject_cast<ListView*>(row_->model->parent());
  return list && list->IsRowSelected(row_->index);
}

void ListItem::Delete() {
  // On a detached row this does nothing.
  if (row().model) row_->model->Remove(row_->index);
}

int ListItem::Index() const { return row().model ? row_->index : -1; }

}  // namespace kelvaro::ui
