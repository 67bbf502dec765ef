// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/ListView.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/QtText.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <string>

namespace kelvaro::ui {
namespace {

// A cell shows at most this much of its text; the row keeps the whole text.
constexpr std::size_t kShownCellLength = 1024;

// A tooltip shows the whole text, up to a length a tooltip can still draw at once.
constexpr std::size_t kToolTipLength = 8192;

QString ToolTipText(const kelvaro::Text& text) {
  QString shown = ToQString(kelvaro::TextView(text).substr(0, kToolTipLength));
  if (text.size() > kToolTipLength) shown += QChar(0x2026);
  return shown.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QString CellText(const kelvaro::Text& text) {
  return OneLine(ToQString(kelvaro::TextView(text).substr(0, kShownCellLength)));
}

}  // namespace

ListIndexError::ListIndexError(long long index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

// ---- rows ----

void SubItemList::Add(kelvaro::Text text) {
  row_->subItems.push_back(std::move(text));
  if (row_->model) row_->model->CellChanged(*row_, static_cast<int>(row_->subItems.size()));
}

kelvaro::Text SubItemList::operator[](long long k) const {
  if (k < 0 || k >= static_cast<long long>(row_->subItems.size())) throw ListIndexError(k);
  return row_->subItems[static_cast<std::size_t>(k)];
}

int SubItemList::Count() const { return static_cast<int>(row_->subItems.size()); }

ListRow& ListItem::row() const {
  if (!row_) throw std::logic_error("No list row");  // the "none" of a list without a selection
  return *row_;
}

SubItemList ListItem::SubItems() const {
  row();
  return SubItemList(row_);
}

kelvaro::Text ListItem::Caption() const { return row().caption; }
kelvaro::TextView ListItem::CaptionView() const { return row().caption; }

void ListItem::SetCaption(kelvaro::Text caption) {
  row().caption = std::move(caption);
  if (row_->model) row_->model->CellChanged(*row_, 0);
}

bool ListItem::Selected() const {
  if (!row().model) return false;
  auto* list = qobject_cast<ListView*>(row_->model->parent());
  return list && list->IsRowSelected(row_->index);
}

void ListItem::Delete() {
  if (row().model) row_->model->Remove(row_->index);
}

int ListItem::Index() const { return row().model ? row_->index : -1; }

ListItem ListItems::Add() { return ListItem(list_->Model()->Append()); }
int ListItems::Count() const { return list_->Model()->Count(); }
ListItem ListItems::operator[](int i) const {
  if (i < 0 || i >= Count()) throw ListIndexError(i);
  return ListItem(list_->Model()->RowAt(i));
}
void ListItems::Clear() { list_->Model()->Clear(); }
void ListItems::BeginUpdate() { list_->Model()->BeginUpdate(); }
void ListItems::EndUpdate() { list_->Model()->EndUpdate(); }

ListUpdate::ListUpdate(ListView* list) : list_(list) { list_->Items().BeginUpdate(); }
ListUpdate::~ListUpdate() { list_->Items().EndUpdate(); }

int ListColumn::Width() const { return list_->horizontalHeader()->sectionSize(index_); }
void ListColumn::SetWidth(int width) { list_->horizontalHeader()->resizeSection(index_, width < 0 ? 0 : width); }

ListColumn ListColumns::Add(const kelvaro::Text& caption, int width) {
  list_->Model()->AddColumn(caption);
  const int index = Count() - 1;
  ListColumn column(list_, index);
  column.SetWidth(width);
  return column;
}

int ListColumns::Count() const { return list_->Model()->columnCount(); }

// ---- model ----

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {}

ListModel::~ListModel() {
  for (auto& row : rows_) row->model = nullptr;
}

int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const ListRow& row = *rows_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  if (column == 0) return CellText(row.caption);
  if (static_cast<std::size_t>(column) <= row.subItems.size())
    return CellText(row.subItems[static_cast<std::size_t>(column - 1)]);
  return {};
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

std::shared_ptr<ListRow> ListModel::Append() {
  const int at = Count();
  auto row = std::make_shared<ListRow>();
  if (columns_.size() > 1) row->subItems.reserve(columns_.size() - 1);  // one sub-item per column
  row->model = this;
  row->index = at;
  if (updating_ > 0) {
    rows_.push_back(row);
    return row;
  }
  showPending();
  beginInsertRows({}, at, at);
  rows_.push_back(row);
  shown_ = Count();
  endInsertRows();
  return row;
}

// Tells the view of the rows appended during an update, in one insertion.
void ListModel::showPending() {
  if (shown_ >= Count()) return;
  beginInsertRows({}, shown_, Count() - 1);
  shown_ = Count();
  endInsertRows();
}

void ListModel::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) showPending();
}

// Removing rows must leave the selection as it was, less the removed rows: Qt's view would
// otherwise select the row that takes the removed current row's place.
class ListModel::SelectionKeeper {
 public:
  explicit SelectionKeeper(ListModel* model) : model_(model), view_(qobject_cast<ListView*>(model->parent())) {
    model_->changing_ = true;
    if (view_)
      for (const QModelIndex& index : view_->selectionModel()->selectedRows()) kept_.push_back(model_->RowAt(index.row()));
  }
  ~SelectionKeeper() {
    if (view_) {
      QItemSelection keep;
      for (const auto& row : kept_)
        if (row->model == model_) keep.select(model_->index(row->index, 0), model_->index(row->index, model_->columnCount() - 1));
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
  std::vector<std::shared_ptr<ListRow>> kept_;
};

void ListModel::Remove(int index) {
  showPending();
  SelectionKeeper keep(this);
  beginRemoveRows({}, index, index);
  rows_[static_cast<std::size_t>(index)]->model = nullptr;
  rows_.erase(rows_.begin() + index);
  for (std::size_t i = static_cast<std::size_t>(index); i < rows_.size(); ++i) rows_[i]->index = static_cast<int>(i);
  shown_ = Count();
  endRemoveRows();
}

void ListModel::Clear() {
  if (rows_.empty()) return;
  showPending();
  // Removing the rows (not resetting the model) keeps the header's column widths.
  SelectionKeeper keep(this);
  beginRemoveRows({}, 0, Count() - 1);
  for (auto& row : rows_) row->model = nullptr;
  rows_.clear();
  shown_ = 0;
  endRemoveRows();
}

void ListModel::AddColumn(const kelvaro::Text& caption) {
  const int at = columnCount();
  beginInsertColumns({}, at, at);
  columns_.push_back(caption);
  endInsertColumns();
}

const kelvaro::Text* ListModel::CellAt(int row, int column) const {
  if (row < 0 || row >= shown_ || column < 0) return nullptr;
  const ListRow& r = *rows_[static_cast<std::size_t>(row)];
  if (column == 0) return &r.caption;
  if (static_cast<std::size_t>(column) <= r.subItems.size()) return &r.subItems[static_cast<std::size_t>(column - 1)];
  return nullptr;
}

void ListModel::CellChanged(const ListRow& row, int column) {
  if (column >= columnCount() || row.index >= shown_) return;  // a waiting row shows whole later
  const QModelIndex cell = index(row.index, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

// ---- view ----

ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
  setModel(model_);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab moves the focus to the next control
  setCornerButtonEnabled(false);
  setMinimumSize(1, 1);

  QHeaderView* header = horizontalHeader();
  header->setMinimumSectionSize(0);  // the friend list's rule may set 0
  header->setDefaultSectionSize(ListColumns::kDefaultWidth);
  header->setStretchLastSection(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);

  // The selected row is highlighted only while the list has the focus.
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Inactive, QPalette::Base));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Inactive, QPalette::Text));
  setPalette(colours);
  fitRowHeight();

  // While a command waits, the list takes no selection from the accessibility bus either (the
  // mouse and the keys are held): a selection change would start a fetch inside the wait.
  OnHoldingChanged(this, [this](bool holding) {
    setSelectionMode(holding ? QAbstractItemView::NoSelection : QAbstractItemView::SingleSelection);
  });
}

ListItem ListView::Selected() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& index : rows)
    if (first < 0 || index.row() < first) first = index.row();
  return first < 0 ? ListItem() : ListItem(model_->RowAt(first));
}

int ListView::SelCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

bool ListView::IsRowSelected(int row) const { return selectionModel()->isRowSelected(row, QModelIndex()); }

void ListView::SelectQuietly(int row) {
  quiet_ = true;
  if (row >= 0 && row < model_->Count()) {
    const QModelIndex at = model_->index(row, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selectionModel()->clearSelection();
  }
  quiet_ = false;
}

void ListView::SetMenuOpen(bool open) {
  if (menuOpen_ == open) return;
  menuOpen_ = open;
  viewport()->update();
}

// The selection is drawn highlighted only while the list has the focus (the inactive colours draw
// it as plain rows), and while the list's context menu is open.
void ListView::initViewItemOption(QStyleOptionViewItem* option) const {
  QTableView::initViewItemOption(option);
  if (menuOpen_)
    option->state |= QStyle::State_Active;
  else if (!hasFocus())
    option->state &= ~QStyle::State_Active;
}

QString ListView::CopyText(bool wholeList, const QString& lineEnd) const {
  const auto line = [](const std::vector<const kelvaro::Text*>& cells) {
    QStringList out;
    for (const kelvaro::Text* cell : cells) out << OneLine(ToQString(*cell));
    return out.join(QLatin1Char('\t'));
  };
  const auto cellsOf = [](const ListRow& row) {
    std::vector<const kelvaro::Text*> cells{&row.caption};
    for (const kelvaro::Text& sub : row.subItems) cells.push_back(&sub);
    return cells;
  };
  if (!wholeList) {
    const ListItem selected = Selected();
    return selected ? line(cellsOf(*model_->RowAt(selected.Index()))) : QString();
  }
  if (model_->Count() == 0) return {};
  QString text = line(model_->Headers()) + lineEnd;
  for (int i = 0; i < model_->Count(); ++i) text += line(cellsOf(*model_->RowAt(i))) + lineEnd;
  return text;
}

void ListView::keyPressEvent(QKeyEvent* event) {
  const bool copyRow = event->matches(QKeySequence::Copy);
  const bool copyList = !copyRow && event->key() == Qt::Key_C &&
                        event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
  if (!copyRow && !copyList) return QTableView::keyPressEvent(event);
#ifdef Q_OS_WIN
  const QString lineEnd = QStringLiteral("\r\n");
#else
  const QString lineEnd = QStringLiteral("\n");
#endif
  // Nothing to copy leaves the clipboard as it was.
  if (const QString text = CopyText(copyList, lineEnd); !text.isEmpty() || (copyRow && Selected()))
    QGuiApplication::clipboard()->setText(text);
  event->accept();
}

// A press selects the row under it; dragging on across the list selects nothing more, as on a
// native list, so one drag fetches one friend's coupons and not every row it crosses.
void ListView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QTableView::mouseMoveEvent(event);
}

// A cell too narrow for its text, or cut to one line, shows the whole text as a tooltip.
bool ListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const kelvaro::Text* whole = index.isValid() ? model_->CellAt(index.row(), index.column()) : nullptr;
  if (!whole) {
    QToolTip::hideText();
    return true;
  }
  const QRect cell = visualRect(index);
  const QString shown = model_->data(index, Qt::DisplayRole).toString();
  const int room = cell.width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  const bool shortened = static_cast<qsizetype>(whole->size()) != shown.size() ||
                         shown != ToQString(*whole) || fontMetrics().horizontalAdvance(shown) > room;
  if (shortened)
    QToolTip::showText(help->globalPos(), ToolTipText(*whole), viewport(), cell);
  else
    QToolTip::hideText();
  return true;
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  if (model_->Changing() || quiet_) return;
  auto rowsOf = [this](const QItemSelection& ranges, bool nowSelected) {
    std::vector<ListItem> items;
    std::vector<int> seen;
    for (const QItemSelectionRange& range : ranges)
      for (int r = range.top(); r <= range.bottom(); ++r) {
        if (r < 0 || r >= model_->Count() || IsRowSelected(r) != nowSelected) continue;
        if (std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
        seen.push_back(r);
        items.emplace_back(model_->RowAt(r));
      }
    std::sort(items.begin(), items.end(), [](const ListItem& a, const ListItem& b) { return a.Index() < b.Index(); });
    return items;
  };
  const std::vector<ListItem> left = rowsOf(deselected, false);
  const std::vector<ListItem> entered = rowsOf(selected, true);
  if (!OnSelectItem) return;
  const QPointer<ListView> self(this);
  for (const ListItem& item : left)
    CallHandler([self, item] {
      if (self && self->OnSelectItem) self->OnSelectItem(self, item, false);
    });
  for (const ListItem& item : entered)
    CallHandler([self, item] {
      if (self && self->OnSelectItem) self->OnSelectItem(self, item, true);
    });
}

void ListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  if (OnResize) CallHandler([self = QPointer<ListView>(this)] {
    if (self && self->OnResize) self->OnResize(self);
  });
}

void ListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitRowHeight();
}

void ListView::fitRowHeight() { verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4); }

}  // namespace kelvaro::ui
