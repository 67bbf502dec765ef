// Measures the window's commands against a loopback site, offscreen:
//   refresh  - N2Click on a page of 2,000 friends (fetch, decode, scan, rows, buffer) beside the
//              bare fetch and decode of the same page with a client of its own;
//   search   - N3Click over 200 friends holding 100 coupons each, with 50 keywords and the
//              pause at zero, beside the bare fetches of the same 200 inventories.
// Prints medians in milliseconds and the process's peak resident memory.
#include "app/TForm1.h"
#include "bench/HeapCount.h"
#include "app/Unit1.h"
#include "app/toolkit/Application.h"
#include "tools/httpd/Server.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double TimeIt(const std::function<void()>& f) {
  const auto start = Clock::now();
  f();
  return Ms(Clock::now() - start);
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One friend in the site's older layout. Built by appending: GCC 12 warns falsely (-Wrestrict)
// on long chains of string concatenation.
std::string FriendBlock(int i, const std::string& base) {
  const std::string n = std::to_string(i);
  std::string s = "<div class=\"friendBlock persona online\" data-miniprofile=\"";
  s += n;
  s += "\">\r\n\t<a class=\"friendBlockLinkOverlay\" href=\"";
  s += base;
  s += "/profiles/";
  s += std::to_string(76561198000000000LL + i);
  s += "\"></a>\r\n\t<div class=\"playerAvatar online\"><img src=\"http://cdn.example/avatar.jpg\"></div>\r\n";
  s += "\t<div class=\"friendBlockContent\">\r\n\t\t好友 Friend ";
  s += n;
  s += "<br>\r\n\t\t<span class=\"friendSmallText\">Last Online 3 days ago</span>\r\n\t</div>\r\n</div>\r\n";
  return s;
}

std::string InventoryDoc(int coupons) {
  std::string doc = R"({"success":true,"rgInventory":{},"rgDescriptions":{)";
  for (int c = 0; c < coupons; ++c) {
    if (c) doc += ",";
    const std::string game = "Game " + std::to_string(c);
    doc += "\"";
    doc += std::to_string(1000 + c);
    doc += "_0\":{\"appid\":\"753\",\"name\":\"50% OFF ";
    doc += game;
    doc += "\",\"market_name\":\"";
    doc += game;
    doc += " Coupon\",\"type\":\"Coupon\",\"descriptions\":[]}";
  }
  return doc + "},\"more\":false}";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kelvaro::ui::Application::SetTitle(u"Kelvaro");

  // Messages of the search run are closed as soon as they open.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  closer.start(1);

  std::string page;
  const std::string inventory = InventoryDoc(100);
  kelvaro::httpd::Server server([&](const kelvaro::httpd::Request& r) {
    if (r.target.find("/friends/") != std::string::npos) return kelvaro::httpd::Chunked(page, 4096);
    return kelvaro::httpd::Chunked(inventory, 4096, "application/json; charset=utf-8");
  });

  const long rssStart = PeakRssKb();
  auto* form = new TForm1;
  form->show();
  QApplication::processEvents();

  // Refresh of 2,000 friends.
  page = "<html><body>\r\n";
  for (int i = 0; i < 2000; ++i) page += FriendBlock(i, server.base());
  page += "</body></html>\r\n";
  ProfileUrl = kelvaro::FromUtf8(server.base() + "/id/me");
  std::vector<double> refresh, paint, bare;
  kelvaro::net::HttpClient client;
  for (int round = 0; round < 15; ++round) {
    refresh.push_back(TimeIt([&] { form->N2Click(form->N2); }));
    paint.push_back(TimeIt([&] { QApplication::processEvents(); }));  // the new rows reach the screen
    bare.push_back(TimeIt([&] { (void)client.Get(ProfileUrl + u"/friends/"); }));
  }
  const std::size_t heapBefore = kelvaro::bench::HeapLive();
  kelvaro::bench::ResetHeapPeak();
  form->N2Click(form->N2);
  const double heapPeak = static_cast<double>(kelvaro::bench::HeapPeak() - heapBefore);
  std::printf("refresh 2000 friends: page %zu bytes, %d rows\n", page.size(), form->ListView1->Items().Count());
  std::printf("  refresh median %.2f ms (then %.2f ms to repaint), bare fetch+decode median %.2f ms, ratio %.2f\n",
              Median(refresh), Median(paint), Median(bare), Median(refresh) / Median(bare));
  std::printf("  heap peak during a refresh over a filled list %.2f MB = %.2f x the page\n", heapPeak / 1e6,
              heapPeak / static_cast<double>(page.size()));
  std::printf("  peak RSS growth so far %.1f MB\n", (PeakRssKb() - rssStart) / 1024.0);

  // Search over 200 friends x 100 coupons x 50 keywords, pause at zero.
  page = "<html><body>\r\n";
  for (int i = 0; i < 200; ++i) page += FriendBlock(i, server.base());
  form->N2Click(form->N2);
  for (int k = 0; k < 50; ++k) {
    kelvaro::ui::ListItem item = form->ListView4->Items().Add();
    item.SetCaption(kelvaro::FromUtf8("Game " + std::to_string(k * 2)));
  }
  form->Sleep = [](int) {};
  std::vector<double> runs, fetches;
  for (int round = 0; round < 3; ++round) {
    runs.push_back(TimeIt([&] { form->N3Click(form->N3); }));
    fetches.push_back(TimeIt([&] {
      for (int i = 0; i < 200; ++i)
        (void)client.Get(form->ListView1->Items()[i].SubItems()[0] + u"/inventory/json/753/3");
    }));
  }
  const double own = Median(runs) - Median(fetches);
  std::printf("search 200 friends x 100 coupons x 50 keywords: %d result rows\n", form->ListView2->Items().Count());
  std::printf("  run median %.1f ms, bare fetches median %.1f ms, the run's own work %.1f ms = %.3f%% of 400 s\n",
              Median(runs), Median(fetches), own, own / 4000.0);
  std::printf("peak RSS %.1f MB\n", PeakRssKb() / 1024.0);
  delete form;
  return 0;
}
