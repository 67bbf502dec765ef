// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/ListModel.h"

#include "app/toolkit/ListView.h"
#include "app/toolkit/QtText.h"

#include <algorithm>

namespace kelvaro::ui {
namespace {

// A cell shows at most this much of its text; the row keeps the whole text.
constexpr std::size_t kShownCellLength = 1024;

// The text is cut to 1024 code units before conversion, so a very long cell costs only that much
// to draw.
QString CellText(kelvaro::TextView text) { return OneLine(ToQString(text.substr(0, kShownCellLength))); }

}  // namespace

// ---- handles ----

RowHandle::~RowHandle() {
  // Row::handle is a plain pointer; clearing it when the last owner goes lets Handle make a fresh
  // handle next time instead of reading a freed one. A detached handle has no model and touches
  // nothing.
  if (model) model->rows_[static_cast<std::size_t>(index)].handle = nullptr;
}

// ---- model ----

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {}

ListModel::~ListModel() {
  // Handles that outlive the model get their own copies of the texts, so they stay readable after
  // the blocks are gone.
  for (Row& row : rows_) detach(row);
}

// The view sees shown_, not Count(): rows appended during BeginUpdate stay out of the view until
// showPending.
int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  // Places past the row's cells show nothing: a row with only a caption in a three-column list
  // leaves columns 1 and 2 empty.
  if (role != Qt::DisplayRole || !index.isValid() || index.column() >= Cells(index.row())) return {};
  return CellText(Cell(index.row(), index.column()));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return ToQString(columns_[static_cast<std::size_t>(section)]);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

kelvaro::TextView ListModel::Cell(int i, int k) const {
  const Row& row = rows_[static_cast<std::size_t>(i)];
  return k >= 0 && static_cast<std::uint32_t>(k) < row.count ? row.at(static_cast<std::size_t>(k))
                                                             : kelvaro::TextView();
}

std::optional<kelvaro::TextView> ListModel::CellAt(int row, int column) const {
  // Bounded by shown_, so a row still waiting for EndUpdate reads as an empty place.
  if (row < 0 || row >= shown_ || column < 0 || column >= Cells(row)) return std::nullopt;
  return Cell(row, column);
}

void ListModel::AddRow(std::initializer_list<kelvaro::TextView> cells) {
  Row row;
  row.count = 0;
  for (kelvaro::TextView cell : cells) {
    // The overflow vector is made when the fourth cell arrives: with five cells, three stay inline
    // and two go to more.
    if (row.count == Row::kInline) row.more = std::make_unique<std::vector<kelvaro::TextView>>();
    if (row.count >= Row::kInline)
      row.more->push_back(texts_.Keep(cell));
    else
      row.cells[row.count] = texts_.Keep(cell);
    ++row.count;
  }
  // An empty cell list still makes a row with count 1, its caption the default empty view.
  if (row.count == 0) row.count = 1;  // every row has its caption, empty or not
  push(std::move(row));
}

void ListModel::AdoptRows(TextBlocks&& texts, std::span<const std::array<kelvaro::TextView, 3>> rows) {
  static_assert(Row::kInline >= 3);
  // Reserving before taking the texts means a failed allocation leaves the model unchanged, and
  // the emplace_back calls below cannot reallocate.
  rows_.reserve(rows_.size() + rows.size());
  texts_.Adopt(std::move(texts));
  for (const auto& cells : rows) {
    Row& row = rows_.emplace_back();
    row.cells = {cells[0], cells[1], cells[2]};
    row.count = 3;
  }
  if (updating_ == 0) showPending();
}

std::shared_ptr<RowHandle> ListModel::Append() {
  push(Row());
  return Handle(Count() - 1);
}

std::shared_ptr<RowHandle> ListModel::Handle(int i) {
  Row& row = rows_[static_cast<std::size_t>(i)];
  // A handle's owners share one state, so handles on one row compare equal.
  if (row.handle) return row.handle->shared_from_this();
  auto handle = std::make_shared<RowHandle>();
  handle->model = this;
  handle->index = i;
  row.handle = handle.get();
  return handle;
}

void ListModel::push(Row row) {
  const int at = Count();
  rows_.push_back(std::move(row));
  // Inside an update the view is not told; shown_ lags until the outermost EndUpdate.
  if (updating_ > 0) return;
  beginInsertRows({}, at, at);
  shown_ = Count();
  endInsertRows();
}

// Tells the view of the rows appended during an update, in one insertion.
void ListModel::showPending() {
  if (shown_ >= Count()) return;
  beginInsertRows({}, shown_, Count() - 1);
  shown_ = Count();
  endInsertRows();
}

void ListModel::EndUpdate() {
  // Only the outermost EndUpdate shows the waiting rows; an EndUpdate without a BeginUpdate does
  // nothing.
  if (updating_ > 0 && --updating_ == 0) showPending();
}

void ListModel::SetCell(int i, int k, kelvaro::TextView text) {
  Row& row = rows_[static_cast<std::size_t>(i)];
  kelvaro::TextView& cell = row.at(static_cast<std::size_t>(k));
  // The old text becomes dead text in the blocks; views on it stay readable until compaction.
  texts_.Drop(cell);
  cell = texts_.Keep(text);
  cellChanged(i, k);
  compactIfDue();
}

void ListModel::AddCell(int i, kelvaro::TextView text) {
  Row& row = rows_[static_cast<std::size_t>(i)];
  const kelvaro::TextView kept = texts_.Keep(text);
  if (row.count < Row::kInline) {
    row.cells[row.count] = kept;
  } else {
    if (!row.more) row.more = std::make_unique<std::vector<kelvaro::TextView>>();
    row.more->push_back(kept);
  }
  ++row.count;
  // The new cell's column is count - 1, e.g. 2 for a caption's second sub-item.
  cellChanged(i, static_cast<int>(row.count) - 1);
}

void ListModel::cellChanged(int i, int column) {
  if (column >= columnCount() || i >= shown_) return;  // a waiting row shows whole later
  const QModelIndex cell = index(i, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

// The row's handle takes a copy of its texts and leaves the list.
void ListModel::detach(Row& row) {
  if (!row.handle) return;
  RowHandle& handle = *row.handle;
  handle.texts.clear();
  // The copies are owned by the handle, since the row's views end when its texts are dropped or
  // the blocks cleared.
  for (std::size_t k = 0; k < row.count; ++k) handle.texts.emplace_back(row.at(k));
  handle.model = nullptr;
  handle.index = -1;
  row.handle = nullptr;
}

void ListModel::dropTexts(const Row& row) {
  for (std::size_t k = 0; k < row.count; ++k) texts_.Drop(row.at(k));
}

void ListModel::compactIfDue() {
  // Compacts only when dead text exceeds both the live text and one block, so small lists never
  // compact.
  if (texts_.Dead() <= texts_.Live() || texts_.Dead() <= TextBlocks::kBlockUnits) return;
  TextBlocks fresh;
  for (Row& row : rows_)
    for (std::size_t k = 0; k < row.count; ++k) row.at(k) = fresh.Keep(row.at(k));
  texts_ = std::move(fresh);
}

// Removing rows must leave the selection as it was, less the removed rows: Qt's view would
// otherwise select the row that takes the removed current row's place.
class ListModel::SelectionKeeper {
 public:
  explicit SelectionKeeper(ListModel* model)
      : model_(model), view_(qobject_cast<ListView*>(model->parent())) {
    // Changing() reports true for as long as the keeper lives.
    model_->changing_ = true;
    if (view_)
      for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        kept_.push_back(model_->Handle(index.row()));
  }
  ~SelectionKeeper() {
    if (view_) {
      QItemSelection keep;
      for (const auto& row : kept_)
        if (row->model == model_)
          keep.select(model_->index(row->index, 0), model_->index(row->index, model_->columnCount() - 1));
      // Selecting only on a difference avoids a selection change when nothing changed.
      if (view_->selectionModel()->selection() != keep)
        view_->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    }
    model_->changing_ = false;
  }
  SelectionKeeper(const SelectionKeeper&) = delete;
  SelectionKeeper& operator=(const SelectionKeeper&) = delete;

 private:
  ListModel* model_;
  ListView* view_;
  std::vector<std::shared_ptr<RowHandle>> kept_;
};

void ListModel::Remove(int index) {
  // Waiting rows are shown first, so the removal's indices match what the view has been told.
  showPending();
  SelectionKeeper keep(this);
  beginRemoveRows({}, index, index);
  Row& row = rows_[static_cast<std::size_t>(index)];
  detach(row);
  // The handle copies the texts before they are marked dead.
  dropTexts(row);
  rows_.erase(rows_.begin() + index);
  for (std::size_t i = static_cast<std::size_t>(index); i < rows_.size(); ++i)
    if (rows_[i].handle) rows_[i].handle->index = static_cast<int>(i);
  shown_ = Count();
  endRemoveRows();
  compactIfDue();
}

void ListModel::Clear() {
  if (rows_.empty()) return;
  showPending();
  // Removing the rows (not resetting the model) keeps the header's column widths.
  SelectionKeeper keep(this);
  beginRemoveRows({}, 0, Count() - 1);
  // Every handle takes its copy before the texts are freed all at once, so Clear leaves no dead
  // text to compact.
  for (Row& row : rows_) detach(row);
  rows_.clear();
  texts_.Clear();
  shown_ = 0;
  endRemoveRows();
}

void ListModel::AddColumn(const kelvaro::Text& caption) {
  const int at = columnCount();
  beginInsertColumns({}, at, at);
  columns_.push_back(caption);
  endInsertColumns();
}

}  // namespace kelvaro::ui
