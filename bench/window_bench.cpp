// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands against a friend site that nginx serves (started by scripts/bench.sh),
// offscreen, one figure set per process:
//   window_bench refresh <base> <path> <friends> <page bytes> [runs]
//       The friend list's "刷新好友列表" (N2Click, as the menu runs it) on the friend page <base><path>/friends/, each time until the friend list's
//       viewport has painted the new rows, beside the bare fetch and decode of the same page
//       with a client of its own (interleaved: bare, refresh, bare, refresh...); and the growth
//       of the peak resident set over the first refresh, in a fresh window.
//   window_bench search <base> <path> <friends> [runs]
//       "搜索" (N3Click, as the menu runs it) over the friends of <base><path>/friends/ with the pause at zero and 50
//       keywords, beside the bare fetches of the same inventories.
//   window_bench_heap memory <base> <path> <friends> <page bytes>
//       The first refresh in a fresh window with every heap block of the process counted
//       (Qt's too). A build of its own, since counting slows every allocation: the timed
//       figures come from window_bench, which counts nothing.
// Prints JSON. KELVARO_BENCH_SHOT=<file.png>: also saves a picture of the window after the
// first refresh.
#include "app/TForm1.h"
#include "app/Unit1.h"
#include "app/toolkit/Application.h"
#ifdef KELVARO_BENCH_HEAP
#include "bench/HeapCount.h"
#endif

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double TimeIt(const std::function<void()>& f) {
  const auto start = Clock::now();
  f();
  return Ms(Clock::now() - start);
}

std::string List(const std::vector<double>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ", ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v[i]);
    s += buf;
  }
  return s + "]";
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

// Starts a new peak of the resident set from its size now.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Watches the friend list's viewport for the paint that shows a given number of rows.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QAbstractItemView* view) : view_(view) { view->viewport()->installEventFilter(this); }
  // From now on, waits for a paint while the view holds this many rows.
  void Arm(int rows) {
    want_ = rows;
    seen_ = false;
  }
  bool Seen() const { return seen_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && view_->model()->rowCount() == want_) seen_ = true;
    return false;
  }

 private:
  QAbstractItemView* view_;
  int want_ = -1;
  bool seen_ = false;
};

// Answers each message box once it has painted, as a person would the moment it appears; the
// answer is queued, so the paint that showed it is whole.
class MessageCloser : public QObject {
 public:
  MessageCloser() { qApp->installEventFilter(this); }
  ~MessageCloser() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      if (auto* box = qobject_cast<QMessageBox*>(target))
        QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
    return false;
  }
};

struct Window {
  TForm1* form = nullptr;
  PaintWatch* paint = nullptr;
};

// Handles events until the armed paint has been done (at once if it came during the command).
void WaitForPaint(const Window& w) {
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (!w.paint->Seen()) {
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "window_bench: the friend list did not paint its rows\n");
      std::exit(1);
    }
  }
}

// A refresh as the user sees it: the command, then the events up to the paint that shows the
// new rows.
void RefreshAndPaint(const Window& w, int friends) {
  w.paint->Arm(friends);
  w.form->N2->trigger();
  WaitForPaint(w);
}

Window Open() {
  Window w;
  w.form = new TForm1;
  w.paint = new PaintWatch(w.form->ListView1);
  w.paint->Arm(0);
  w.form->show();
  // Up to the first paint of the empty list, so that none is left over for the refresh.
  WaitForPaint(w);
  QApplication::processEvents();
  return w;
}

// The first refresh in a fresh window; saves the picture when asked for.
void FirstRefresh(const Window& w, int friends) {
  RefreshAndPaint(w, friends);
  if (const QByteArray shot = qgetenv("KELVARO_BENCH_SHOT"); !shot.isEmpty()) w.form->grab().save(QString::fromLocal8Bit(shot));
  const int rows = w.form->ListView1->Items().Count();
  const int shown = w.form->ListView1->model()->rowCount();
  if (rows != friends || shown != friends) {
    std::fprintf(stderr, "window_bench: %d rows in the list, %d in the view, want %d\n", rows, shown, friends);
    std::exit(1);
  }
}

int Refresh(const std::string& base, const std::string& path, int friends, double pageBytes, int runs) {
  ProfileUrl = kelvaro::FromUtf8(base + path);
  const kelvaro::Text address = ProfileUrl + u"/friends/";
  Window w = Open();

  const long rssBefore = StatusKb("VmRSS");
  ResetPeakRss();
  const double first = TimeIt([&] { FirstRefresh(w, friends); });
  const long rssPeak = StatusKb("VmHWM");

  kelvaro::net::HttpClient client;
  std::vector<double> refresh, command, paint, bare;
  for (int round = 0; round < runs; ++round) {
    bare.push_back(TimeIt([&] {
      if (client.Get(address).empty()) std::exit(1);
    }));
    w.paint->Arm(friends);
    const auto start = Clock::now();
    w.form->N2->trigger();
    const auto commandEnd = Clock::now();
    WaitForPaint(w);
    const auto end = Clock::now();
    command.push_back(Ms(commandEnd - start));
    paint.push_back(Ms(end - commandEnd));
    refresh.push_back(Ms(end - start));
  }
  std::printf("{\"friends\": %d, \"page_bytes\": %.0f, \"runs\": %d,\n", friends, pageBytes, runs);
  std::printf("  \"refresh_ms\": %.3f, \"command_ms\": %.3f, \"paint_ms\": %.3f, \"bare_ms\": %.3f,\n", Median(refresh),
              Median(command), Median(paint), Median(bare));
  std::printf("  \"first_refresh_ms\": %.3f, \"rss_before_kb\": %ld, \"rss_peak_kb\": %ld,\n", first, rssBefore, rssPeak);
  std::printf("  \"refresh_runs_ms\": %s, \"bare_runs_ms\": %s}\n", List(refresh).c_str(), List(bare).c_str());
  std::fflush(stdout);
  std::_Exit(0);  // the window's teardown is not measured
}

#ifdef KELVARO_BENCH_HEAP
int Memory(const std::string& base, const std::string& path, int friends, double pageBytes) {
  ProfileUrl = kelvaro::FromUtf8(base + path);
  Window w = Open();
  const std::size_t heapBefore = kelvaro::bench::HeapLive();
  kelvaro::bench::ResetHeapPeak();
  FirstRefresh(w, friends);
  const double heapPeak = static_cast<double>(kelvaro::bench::HeapPeak() - heapBefore);
  const double heapKept = static_cast<double>(kelvaro::bench::HeapLive()) - static_cast<double>(heapBefore);
  std::printf("{\"friends\": %d, \"page_bytes\": %.0f, \"heap_peak_bytes\": %.0f, \"heap_kept_bytes\": %.0f}\n", friends,
              pageBytes, heapPeak, heapKept);
  std::fflush(stdout);
  std::_Exit(0);
}
#endif

int Search(const std::string& base, const std::string& path, int friends, int runs) {
  ProfileUrl = kelvaro::FromUtf8(base + path);
  Window w = Open();
  // The run's messages are closed as soon as they are on the screen: after their first paint.
  MessageCloser closer;
  RefreshAndPaint(w, friends);
  if (w.form->ListView1->Items().Count() != friends) {
    std::fprintf(stderr, "window_bench: %d friends, want %d\n", w.form->ListView1->Items().Count(), friends);
    return 1;
  }
  // 50 keywords: three games that coupons are for, and names of the form "Game <n>".
  for (int k = 0; k < 50; ++k) {
    const char* const games[] = {"Pixel Piracy", "Hollow Knight", "Stardew Valley"};
    kelvaro::ui::ListItem item = w.form->ListView4->Items().Add();
    item.SetCaption(kelvaro::FromUtf8(k < 3 ? std::string(games[k]) : "Game " + std::to_string(k * 2)));
  }
  w.form->Sleep = [](int) {};
  kelvaro::net::HttpClient client;
  std::vector<double> run, fetches;
  for (int round = 0; round < runs; ++round) {
    fetches.push_back(TimeIt([&] {
      for (int i = 0; i < friends; ++i)
        (void)client.Get(w.form->ListView1->Items()[i].SubItems()[0] + u"/inventory/json/753/3");
    }));
    run.push_back(TimeIt([&] { w.form->N3->trigger(); }));
  }
  std::printf("{\"friends\": %d, \"runs\": %d, \"results\": %d, \"run_ms\": %.3f, \"fetches_ms\": %.3f,\n", friends,
              runs, w.form->ListView2->Items().Count(), Median(run), Median(fetches));
  std::printf("  \"run_runs_ms\": %s, \"fetches_runs_ms\": %s}\n", List(run).c_str(), List(fetches).c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kelvaro::ui::Application::SetTitle(u"Kelvaro");
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "refresh" && (argc == 6 || argc == 7))
    return Refresh(argv[2], argv[3], std::atoi(argv[4]), std::strtod(argv[5], nullptr), argc == 7 ? std::atoi(argv[6]) : 7);
#ifdef KELVARO_BENCH_HEAP
  if (mode == "memory" && argc == 6) return Memory(argv[2], argv[3], std::atoi(argv[4]), std::strtod(argv[5], nullptr));
#endif
  if (mode == "search" && (argc == 5 || argc == 6))
    return Search(argv[2], argv[3], std::atoi(argv[4]), argc == 6 ? std::atoi(argv[5]) : 3);
  std::fprintf(stderr,
               "usage: window_bench refresh <base> <path> <friends> <page bytes> [runs]\n"
               "       window_bench search <base> <path> <friends> [runs]\n"
               "       window_bench_heap memory <base> <path> <friends> <page bytes>\n");
  return 2;
}
