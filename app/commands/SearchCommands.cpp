// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The search run: every friend's coupons, fetched one friend at a time after the pause,
// matched against every keyword; the stop key ends it early, keeping the results so far.
#include "app/TForm1.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/Browser.h"
#include "app/toolkit/Dialogs.h"
#include "app/toolkit/HeldInput.h"
#include "app/toolkit/TaskbarProgress.h"
#include "app/toolkit/Waiting.h"
#include "search/Match.h"
#include "search/Progress.h"

#include <QAction>
#include <QKeyEvent>
#include <chrono>
#include <cstdint>
#include <exception>
#include <vector>

using kelvaro::NumberText;
using kelvaro::Text;

// For the length of a run, the commands that would change the friends being walked, or the
// coupon list being matched, are not accepted; they come back however the run ends.
//
// When the run ends, the friend list's selection is put where the coupon list agrees with it:
// on the last friend walked, whose coupons the list shows, or on no row when the run failed (the
// coupon list is then empty). So a click on any other row is a change of selection and shows
// that friend's coupons, also for a row chosen during the run, whose fetch was not accepted.
//
// Escape in the window stops the run: the pause or fetch waiting now is cut short, or the run
// ends at its next step. The key is never held, so it reaches the window during the waits; it is
// taken as it propagates to the window (no control of the window uses it), not as a command.
class SearchRunScope final : public QObject {
 public:
  explicit SearchRunScope(TForm1& form) : form_(form), failures_(std::uncaught_exceptions()) {
    set(true);
    form_.installEventFilter(this);
  }
  ~SearchRunScope() override {
    form_.removeEventFilter(this);
    set(false);
    const bool failed = std::uncaught_exceptions() > failures_;
    if (failed) shown_ = -1;
    if (kelvaro::ui::Application::Ending()) {
      kelvaro::ui::taskbar::Clear();
      return;
    }
    form_.StatusBar1->HideProgress();
    form_.ListView1->SelectQuietly(shown_);
    // A failed run's button shows the error until its report has been read.
    if (failed) kelvaro::ui::taskbar::ShowErrorUntilReported();
    else kelvaro::ui::taskbar::Clear();
  }
  SearchRunScope(const SearchRunScope&) = delete;
  SearchRunScope& operator=(const SearchRunScope&) = delete;

  // The coupon list now holds the coupons of friend row i (-1: of no friend).
  void Shown(int i) { shown_ = i; }

  // Friend done of total is being searched: the task-bar button and the progress bar say so,
  // the bar with the time left by the fetches so far.
  void Progress(int done, int total) {
    kelvaro::ui::taskbar::ShowProgress(done, total);
    const double mean = fetches_ > 0 ? fetchSeconds_ / fetches_ : 0.0;
    form_.StatusBar1->ShowProgress(done, total, kelvaro::search::ProgressText(done, total, mean));
  }
  void Fetched(std::chrono::steady_clock::duration took) {
    fetchSeconds_ += std::chrono::duration<double>(took).count();
    ++fetches_;
  }

  // The stop key was pressed (or cut a wait short: Stopped).
  bool StopRequested() const { return stopRequested_; }
  void Stopped() { stopRequested_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &form_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    stopRequested_ = true;
    kelvaro::ui::StopWaits();
    return true;
  }

 private:
  void set(bool running) {
    form_.searching_ = running;
    form_.N2->setEnabled(!running);
    form_.N3->setEnabled(!running);
  }
  TForm1& form_;
  const int failures_;
  int shown_ = -1;
  double fetchSeconds_ = 0;
  int fetches_ = 0;
  bool stopRequested_ = false;
  // The stop key reaches the window during the run's waits.
  const kelvaro::ui::UnheldKey stopKey_{Qt::Key_Escape};
};

void TForm1::N3Click(QObject* /*Sender*/) {
  SearchRunScope scope(*this);
  ListView2->Clear();
  resultProfiles_.clear();
  resultOwners_.clear();
  kelvaro::ui::ShowMessage(u"鉴于高速搜索会导致网站拒绝访问，每次搜索中将暂缓两秒，请耐心等待。");
  kelvaro::ui::ShowMessage(u"预计本次扫描时间为" + NumberText(2LL * ListView1->Items().Count()) + u"秒左右");

  const int friends = ListView1->Items().Count();
  try {
    for (int i = 0; i < friends && !scope.StopRequested(); ++i) {
      Sleep(2000);
      StatusBar1->Panels()[0].SetText(u"正在搜索库存：" + ListView1->Items()[i].Caption());
      scope.Progress(i + 1, friends);
      ListView3->Clear();
      scope.Shown(-1);
      const Text profile = ListView1->Items()[i].SubItems()[0];
      const auto asked = std::chrono::steady_clock::now();
      Memo1->SetText(Inventory.Get(profile + u"/inventory/json/753/3"));
      scope.Fetched(std::chrono::steady_clock::now() - asked);
      AnalysisInventory();
      scope.Shown(i);
      kelvaro::ui::ProcessMessages();
      // The window was asked to close meanwhile: no further friend, no final message.
      if (kelvaro::ui::Application::Ending()) return;
      // Stopped at the pump: this friend's coupons are listed but not matched, as after a close.
      if (scope.StopRequested()) break;

      // Nothing runs from here to the next friend's pause: the keywords and coupons stay as read.
      // The lists' texts are read in place (ListModel.h): only the result list changes below.
      const kelvaro::TextView owner = ListView1->Model()->Cell(i, 0);
      const kelvaro::ui::ListModel& couponRows = *ListView3->Model();
      const kelvaro::ui::ListModel& keywordRows = *ListView4->Model();
      std::vector<kelvaro::TextView> keywords;
      for (int k = 0; k < keywordRows.Count(); ++k) keywords.push_back(keywordRows.Cell(k, 0));
      kelvaro::search::KeywordSet matcher(std::move(keywords));
      kelvaro::ui::ListUpdate results(ListView2);
      const auto ownerPlace = static_cast<std::uint32_t>(resultProfiles_.size());
      for (int c = 0; c < couponRows.Count(); ++c) {
        const kelvaro::TextView game = couponRows.Cell(c, 0);
        matcher.Match(game, [&](std::size_t) {
          if (resultProfiles_.size() == ownerPlace) resultProfiles_.push_back(profile);
          ListView2->Items().AddRow({game, owner});
          resultOwners_.push_back(ownerPlace);
        });
      }
    }
  } catch (const kelvaro::ui::Stopped&) {
    scope.Stopped();  // the pause or the fetch waiting was cut short
  }
  // The walk is over: its final message is not read beside a bar still counting.
  StatusBar1->HideProgress();

  const Text found = u"共找到了" + NumberText(ListView2->Items().Count()) + u"个结果";
  if (!scope.StopRequested()) {
    kelvaro::ui::ShowMessage(found);
    StatusBar1->Panels()[0].SetText(u"完成");
    return;
  }
  // Input held when the stop came waits behind the final message, for the window after the run.
  {
    kelvaro::ui::HeldInputAside heldUntilTheRunEnds;
    kelvaro::ui::ShowMessage(found);
  }
  StatusBar1->Panels()[0].SetText(u"已停止");
}

// The friend whose coupons gave the result row, by the address the run fetched them from.
void TForm1::ListView2Activate(QObject* /*Sender*/, kelvaro::ui::ListItem Item) {
  const int row = Item.Index();
  if (row < 0 || row >= static_cast<int>(resultOwners_.size())) return;
  kelvaro::ui::OpenInBrowser(resultProfiles_[resultOwners_[static_cast<std::size_t>(row)]]);
}
