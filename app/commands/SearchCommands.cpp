// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The search run: every friend's coupons, fetched one friend at a time after the pause,
// matched against every keyword.
#include "app/TForm1.h"

#include "app/toolkit/Application.h"
#include "app/toolkit/Dialogs.h"
#include "app/toolkit/TaskbarProgress.h"
#include "search/Match.h"

#include <QAction>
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
class SearchRunScope {
 public:
  explicit SearchRunScope(TForm1& form) : form_(form), failures_(std::uncaught_exceptions()) { set(true); }
  ~SearchRunScope() {
    set(false);
    const bool failed = std::uncaught_exceptions() > failures_;
    if (failed) shown_ = -1;
    if (kelvaro::ui::Application::Ending()) {
      kelvaro::ui::taskbar::Clear();
      return;
    }
    form_.ListView1->SelectQuietly(shown_);
    // A failed run's button shows the error until its report has been read.
    if (failed) kelvaro::ui::taskbar::ShowErrorUntilReported();
    else kelvaro::ui::taskbar::Clear();
  }
  SearchRunScope(const SearchRunScope&) = delete;
  SearchRunScope& operator=(const SearchRunScope&) = delete;

  // The coupon list now holds the coupons of friend row i.
  void Shown(int i) { shown_ = i; }

 private:
  void set(bool running) {
    form_.searching_ = running;
    form_.N2->setEnabled(!running);
    form_.N3->setEnabled(!running);
  }
  TForm1& form_;
  const int failures_;
  int shown_ = -1;
};

void TForm1::N3Click(QObject* /*Sender*/) {
  SearchRunScope scope(*this);
  ListView2->Clear();
  kelvaro::ui::ShowMessage(u"鉴于高速搜索会导致网站拒绝访问，每次搜索中将暂缓两秒，请耐心等待。");
  kelvaro::ui::ShowMessage(u"预计本次扫描时间为" + NumberText(2LL * ListView1->Items().Count()) + u"秒左右");

  const int friends = ListView1->Items().Count();
  for (int i = 0; i < friends; ++i) {
    Sleep(2000);
    StatusBar1->Panels()[0].SetText(u"正在搜索库存：" + ListView1->Items()[i].Caption());
    kelvaro::ui::taskbar::ShowProgress(i + 1, friends);
    ListView3->Clear();
    Memo1->SetText(Inventory.Get(ListView1->Items()[i].SubItems()[0] + u"/inventory/json/753/3"));
    AnalysisInventory();
    scope.Shown(i);
    kelvaro::ui::ProcessMessages();
    // The window was asked to close meanwhile: no further friend, no final message.
    if (kelvaro::ui::Application::Ending()) return;

    // Nothing runs from here to the next friend's pause: the keywords and coupons stay as read.
    // The lists' texts are read in place (ListModel.h): only the result list changes below.
    const kelvaro::TextView owner = ListView1->Model()->Cell(i, 0);
    const kelvaro::ui::ListModel& couponRows = *ListView3->Model();
    const kelvaro::ui::ListModel& keywordRows = *ListView4->Model();
    std::vector<kelvaro::TextView> keywords;
    for (int k = 0; k < keywordRows.Count(); ++k) keywords.push_back(keywordRows.Cell(k, 0));
    kelvaro::search::KeywordSet matcher(std::move(keywords));
    kelvaro::ui::ListUpdate results(ListView2);
    for (int c = 0; c < couponRows.Count(); ++c) {
      const kelvaro::TextView game = couponRows.Cell(c, 0);
      matcher.Match(game, [&](std::size_t) { ListView2->Items().AddRow({game, owner}); });
    }
  }

  kelvaro::ui::ShowMessage(u"共找到了" + NumberText(ListView2->Items().Count()) + u"个结果");
  StatusBar1->Panels()[0].SetText(u"完成");
}
