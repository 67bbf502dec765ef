// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/FramePacing.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/ListView.h"
#include "app/toolkit/StatusBar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace kelvaro::ui {
namespace {

// Qt's widgets paint a window when it gets an UpdateRequest: one request is outstanding per
// window, and the paint it leads to draws everything marked dirty since. A request that comes
// too soon is kept back and posted again at the end of the frame, so nothing marked dirty is
// lost, only drawn a little later, together.
class FramePacer : public QObject {
 public:
  void release() {
    for (Window& w : windows_)
      if (w.waiting && w.widget) post(w);
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || !widget->isWindow()) return false;
    Window& w = of(widget);
    if (w.waiting) return true;  // already kept back: the one posted at the frame's end paints
    const qint64 frame = FrameMs(widget);
    if (Application::HandlerDepth() > 0 && w.lastPaint.isValid() && w.lastPaint.elapsed() < frame) {
      w.waiting = true;
      QTimer::singleShot(static_cast<int>(frame - w.lastPaint.elapsed()), Qt::PreciseTimer, this,
                         [this, widget = QPointer<QWidget>(widget)] {
                           if (!widget) return;
                           if (Window& kept = of(widget); kept.waiting) post(kept);
                         });
      return true;
    }
    w.lastPaint.start();
    // The lists' pending layouts, and the status bars' placing, mark what they change now,
    // inside this paint.
    for (ListView* list : widget->findChildren<ListView*>()) list->LayOutPending();
    for (StatusBar* bar : widget->findChildren<StatusBar*>()) bar->PlacePending();
    return false;
  }

 private:
  struct Window {
    QPointer<QWidget> widget;
    QElapsedTimer lastPaint;
    bool waiting = false;  // a request was kept back and is not yet posted again
  };

  static qint64 FrameMs(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    const qreal rate = screen ? screen->refreshRate() : 0;
    return rate >= 1 ? static_cast<qint64>(1000 / rate) : 16;
  }

  Window& of(QWidget* widget) {
    std::erase_if(windows_, [](const Window& w) { return !w.widget; });
    const auto found = std::find_if(windows_.begin(), windows_.end(), [widget](const Window& w) { return w.widget == widget; });
    if (found != windows_.end()) return *found;
    windows_.push_back(Window{widget, {}, false});
    return windows_.back();
  }

  void post(Window& w) {
    w.waiting = false;
    w.lastPaint.invalidate();  // this one passes
    QCoreApplication::postEvent(w.widget, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
  }

  std::vector<Window> windows_;
};

QPointer<FramePacer> g_pacer;

}  // namespace

void PaceFrames() {
  if (g_pacer || !QCoreApplication::instance()) return;
  g_pacer = new FramePacer;
  g_pacer->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(g_pacer);
}

namespace detail {
void ReleasePacedFrames() {
  if (g_pacer) g_pacer->release();
}
}  // namespace detail

}  // namespace kelvaro::ui
