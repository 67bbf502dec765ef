// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/ListView.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/CellPainter.h"
#include "app/toolkit/QtText.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QTimerEvent>
#include <QToolTip>
#include <algorithm>
#include <vector>

namespace kelvaro::ui {
namespace {

// A tooltip shows the whole text, up to a length a tooltip can still draw at once.
constexpr std::size_t kToolTipLength = 8192;

QString ToolTipText(kelvaro::TextView text) {
  QString shown = ToQString(text.substr(0, kToolTipLength));
  if (text.size() > kToolTipLength) shown += QChar(0x2026);
  return shown.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

}  // namespace

ListItem ListItems::Add() { return ListItem(list_->Model()->Append()); }
void ListItems::AddRow(std::initializer_list<kelvaro::TextView> cells) { list_->Model()->AddRow(cells); }
void ListItems::AdoptRows(kelvaro::TextBlocks&& texts, std::span<const std::array<kelvaro::TextView, 3>> rows) {
  list_->Model()->AdoptRows(std::move(texts), rows);
}
int ListItems::Count() const { return list_->Model()->Count(); }
ListItem ListItems::operator[](int i) const {
  if (i < 0 || i >= Count()) throw ListIndexError(i);
  return ListItem(list_->Model()->Handle(i));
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

// ---- view ----

ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
  setModel(model_);
  setItemDelegate(new CellPainter(this));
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

  // A screen reader's selection during a wait or under a dialog takes its turn, as a click does:
  // a selection change starts a fetch.
  SelectInTurn(this);
}

ListItem ListView::Selected() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& index : rows)
    if (first < 0 || index.row() < first) first = index.row();
  return first < 0 ? ListItem() : ListItem(model_->Handle(first));
}

int ListView::SelCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

bool ListView::IsRowSelected(int row) const { return selectionModel()->isRowSelected(row, QModelIndex()); }

void ListView::SelectQuietly(int row) {
  LayOutPending();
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
  const auto row = [this](int i) {
    QStringList out;
    for (int k = 0; k < model_->Cells(i); ++k) out << OneLine(ToQString(model_->Cell(i, k)));
    return out.join(QLatin1Char('\t'));
  };
  if (!wholeList) {
    const ListItem selected = Selected();
    return selected ? row(selected.Index()) : QString();
  }
  if (model_->Count() == 0) return {};
  QStringList headers;
  for (const kelvaro::Text& caption : model_->Headers()) headers << OneLine(ToQString(caption));
  QString text = headers.join(QLatin1Char('\t')) + lineEnd;
  for (int i = 0; i < model_->Count(); ++i) text += row(i) + lineEnd;
  return text;
}

// The keys whose event has a handler; each handler runs as a command.
bool ListView::raiseKeyEvent(QKeyEvent* event) {
  const QPointer<ListView> self(this);
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
  if (enter && OnActivate) {
    if (const ListItem item = Selected())
      CallHandler([self, item] {
        if (self && self->OnActivate) self->OnActivate(self, item);
      });
    return true;
  }
  if (event->matches(QKeySequence::Paste) && OnPaste) {
    CallHandler([self, text = FromQString(QGuiApplication::clipboard()->text())] {
      if (self && self->OnPaste) self->OnPaste(self, text);
    });
    return true;
  }
  if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier && OnDelete) {
    CallHandler([self] {
      if (self && self->OnDelete) self->OnDelete(self);
    });
    return true;
  }
  return false;
}

void ListView::keyPressEvent(QKeyEvent* event) {
  if (raiseKeyEvent(event)) return event->accept();
  const bool copyRow = event->matches(QKeySequence::Copy);
  const bool copyList = !copyRow && event->key() == Qt::Key_C &&
                        event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
  LayOutPending();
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

// Qt lays out a view's rows after a change from a timer, and once more from inside the paint if
// the paint comes first; that layout marks the whole list for painting again, so a change was
// painted twice. The window's pacing (FramePacing) calls LayOutPending just before the window
// paints, so the layout's marking joins that paint. While a command runs, the layouts Qt's timer
// asks for wait for that paint too, which comes at most once a frame.
void ListView::doItemsLayout() {
  if (inTimer_ && Application::HandlerDepth() > 0) {
    layoutDue_ = true;
    viewport()->update();
    return;
  }
  layoutDue_ = false;
  QTableView::doItemsLayout();
}

void ListView::LayOutPending() {
  if (layoutDue_) doItemsLayout();
  else executeDelayedItemsLayout();
  // A layout that changes the scroll bars' ranges shows or hides them from a queued call, which
  // resizes the rows' area; done now, it joins the same paint.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  // A scroll bar so shown asks for its painting from a posted event, which came after this
  // paint and painted both scroll bars once more; taken now, it joins the same paint too.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    if (!bar) continue;
    if (QWidget* frame = bar->parentWidget(); frame && frame != this)
      QCoreApplication::sendPostedEvents(frame, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(bar, QEvent::UpdateLater);
  }
}

// Qt's scroll area raises both scroll bars' frames whenever it lays out its parts (at every
// layout of the rows, and for the requests and queued calls that follow a change of the scroll
// bars), one above the other in turn, and each raise marks that scroll bar and what lies under
// it for painting, though nothing there changed: a new row count painted both scroll bars, the
// list's frame and the window behind them beside the new rows, and once more after it. While
// the parts are laid out the frames mark nothing themselves, as Qt does while it sends a
// widget's pending moves; a frame that moved, was resized, shown or hidden is marked after it,
// and a scroll bar whose range or position changed marks itself as always.
ListView::FramesHeld::FramesHeld(ListView* list) : list_(list) {
  for (const QScrollBar* bar : {list->horizontalScrollBar(), list->verticalScrollBar()}) {
    QWidget* frame = bar ? bar->parentWidget() : nullptr;
    if (!frame || frame == list || frame->parentWidget() != list || !frame->updatesEnabled()) continue;
    frame->setAttribute(Qt::WA_UpdatesDisabled);
    frames_[count_++] = {frame, frame->geometry(), frame->isVisible()};
  }
}

ListView::FramesHeld::~FramesHeld() {
  for (int i = 0; i < count_; ++i) {
    const Frame& frame = frames_[i];
    if (!frame.widget) continue;
    frame.widget->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (frame.widget->geometry() != frame.geometry || frame.widget->isVisible() != frame.visible)
      list_->update(frame.geometry | frame.widget->geometry());
  }
}

void ListView::updateGeometries() {
  const FramesHeld held(this);
  QTableView::updateGeometries();
}

void ListView::timerEvent(QTimerEvent* event) {
  inTimer_ = true;
  QTableView::timerEvent(event);
  inTimer_ = false;
}

bool ListView::event(QEvent* event) {
  // A window without pacing paints the list without LayOutPending first: as Qt does then.
  if ((event->type() == QEvent::Paint || event->type() == QEvent::Show) && layoutDue_) doItemsLayout();
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::MetaCall) {
    const FramesHeld held(this);
    return QTableView::event(event);
  }
  return QTableView::event(event);
}

void ListView::mousePressEvent(QMouseEvent* event) {
  LayOutPending();
  QTableView::mousePressEvent(event);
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

// A double-click on a row raises OnActivate; its first press has selected the row already, so
// the second selects nothing anew.
void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton || !OnActivate) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  const QPointer<ListView> self(this);
  CallHandler([self, item = ListItem(model_->Handle(index.row()))] {
    if (self && self->OnActivate) self->OnActivate(self, item);
  });
}

// A cell too narrow for its text, or cut to one line, shows the whole text as a tooltip.
bool ListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  LayOutPending();
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const std::optional<kelvaro::TextView> whole =
      index.isValid() ? model_->CellAt(index.row(), index.column()) : std::nullopt;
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
        items.emplace_back(model_->Handle(r));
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
