// The page scanners on friend pages of 1,000 to 100,000 friends and inventories of 1,000 to
// 100,000 coupons, laid out as the site writes them. Beside each: the step-by-step
// transcription (which copies the rest every pass, so only the smaller sizes) and one plain
// std::u16string_view::find pass over the same text for the scanner's main marker, the floor
// set by reading the text once. Scan* builds the whole result (every row kept in a vector);
// Step* takes the rows one at a time and keeps none, as the window does when it appends
// each row to its list.
//
// Counters: rows; MB/s of UTF-16 text; peak_x_utf8 and peak_x_utf16: the most heap held
// during one scan, the page itself included, divided by the page's size in bytes as UTF-8
// (as fetched) and as UTF-16 (as held).

#include "bench/HeapCount.h"
#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tests/scan/LiteralScanners.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>


namespace {

using namespace kelvaro;

Text Ascii(const std::string& s) { return Text(s.begin(), s.end()); }

const char16_t* const kNicknames[] = {u"小明", u"Kelvin", u"像素海盗船长", u"lin_yu", u"阿飞 Fei",
                                      u"Moonshade", u"张伟", u"xXSniperXx"};
const char16_t* const kGames[] = {u"Pixel Piracy", u"Dust: An Elysian Tail", u"三国志 Three Kingdoms",
                                  u"Stardew Valley", u"Hollow Knight", u"戴森球计划 Dyson Sphere Program"};

// A friend page in the older layout: CR LF line ends, tab indentation, statuses mixed.
Text FriendPage(int friends) {
  Text page = u"<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=\"utf-8\"><title>Friends</title></head>\r\n"
              u"<body>\r\n\t<div id=\"memberList\">\r\n";
  for (int i = 0; i < friends; ++i) {
    const std::string id = std::to_string(76561198000000000LL + i * 7919LL);
    const char* persona = i % 3 == 0 ? "online" : i % 3 == 1 ? "offline" : "in-game";
    page += Ascii(std::string("\t\t<div class=\"friendBlock persona ") + persona +
                  "\" data-miniprofile=\"" + std::to_string(40000 + i) + "\">\r\n"
                  "\t\t\t<a class=\"friendBlockLinkOverlay\" href=\"http://community.example/" +
                  (i % 2 ? "profiles/" + id : "id/player" + std::to_string(i)) + "\"></a>\r\n"
                  "\t\t\t<div class=\"playerAvatar " + persona + "\">\r\n"
                  "\t\t\t\t<img src=\"http://media.example/avatars/" + id.substr(9) + "_medium.jpg\">\r\n"
                  "\t\t\t</div>\r\n\t\t\t<div class=\"friendBlockContent\">\r\n\t\t\t\t");
    page += kNicknames[i % 8];
    page += u"<br>\r\n\t\t\t\t<span class=\"friendSmallText\">";
    if (i % 3 == 0) page += u"Online";
    else if (i % 3 == 1) page += u"Last Online " + Ascii(std::to_string(i % 300 + 1)) + u" days ago";
    else page += u"In-Game<br><span class=\"linkFriend_in-game\">" + Text(kGames[i % 6]) + u"</span>";
    page += u"</span>\r\n\t\t\t</div>\r\n\t\t</div>\r\n";
  }
  page += u"\t</div>\r\n</body>\r\n</html>\r\n";
  return page;
}

// An inventory document: the asset list first, then one description per coupon.
Text Inventory(int coupons) {
  std::string head = "{\"success\":true,\"rgInventory\":{";
  for (int i = 0; i < coupons; ++i) {
    const std::string asset = std::to_string(9000000000LL + i);
    head += (i ? ",\"" : "\"") + asset + "\":{\"id\":\"" + asset + "\",\"classid\":\"" +
            std::to_string(300000 + i) + "\",\"instanceid\":\"0\",\"amount\":\"1\",\"pos\":" +
            std::to_string(i + 1) + "}";
  }
  head += "},\"rgCurrency\":[],\"rgDescriptions\":{";
  Text document = Ascii(head);
  for (int i = 0; i < coupons; ++i) {
    const std::string cls = std::to_string(300000 + i);
    const Text discount = Ascii(std::to_string(10 + i % 80));
    const Text name = discount + u"% OFF " + kGames[i % 6];
    document += Ascii(std::string(i ? "," : "") + "\"" + cls + "_0\":{\"appid\":\"753\",\"classid\":\"" + cls +
                      "\",\"instanceid\":\"0\",\"icon_url\":\"IzMF03bk9WpSBq-S-ekoE33L-iLqGFHVaU25ZzQNQcXdB2ozio1RrlIWFK3UfvMYB8UsvjiMXojflsZalyxSh31CIyHz2GZ-KuFpPsrTzBG0\","
                      "\"name\":\"") +
                name + u"\",\"market_name\":\"" + name + u"\",\"market_hash_name\":\"" + Ascii(cls) +
                u"-Coupon\",\"type\":\"Coupon\",\"tradable\":0,\"marketable\":0,\"descriptions\":[{\"value\":\"Valid for " +
                discount + u"% off " + kGames[i % 6] +
                u"\",\"color\":\"\"},{\"value\":\"Expires 30 days after it is granted\"}],\"actions\":[{\"name\":\"View in store\",\"link\":\"http://store.example/app/" +
                Ascii(std::to_string(200000 + i % 6)) + u"\"}]}";
  }
  document += u"},\"more\":false,\"more_start\":false}";
  return document;
}

std::size_t Utf8Size(const Text& text) { return ToUtf8(text).size(); }

const Text& Page(bool friends, int n) {
  static std::map<std::pair<bool, int>, Text> pages;
  auto& page = pages[{friends, n}];
  if (page.empty()) page = friends ? FriendPage(n) : Inventory(n);
  return page;
}

template <typename Scan>
void Run(benchmark::State& state, bool friends, Scan scan) {
  const int n = static_cast<int>(state.range(0));
  const Text& page = Page(friends, n);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = scan(page);
    rows = result;
    benchmark::DoNotOptimize(rows);
  }
  // One more, untimed, for the heap peak: the page is held all along, the rest is extra.
  const std::size_t before = kelvaro::bench::HeapLive();
  kelvaro::bench::ResetHeapPeak();
  benchmark::DoNotOptimize(scan(page));
  const double peak = static_cast<double>(kelvaro::bench::HeapPeak() - before + page.size() * sizeof(char16_t));
  if (static_cast<int>(rows) != n) state.SkipWithError("wrong number of rows");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_x_utf8"] = peak / static_cast<double>(Utf8Size(page));
  state.counters["peak_x_utf16"] = peak / static_cast<double>(page.size() * sizeof(char16_t));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size() * sizeof(char16_t)));
}

void ScanFriendPage(benchmark::State& state) {
  Run(state, true, [](const Text& page) { return ScanFriends(page).rows.size(); });
}
// Row by row, as the window takes them: each row is handed on, none is kept here.
void StepFriendPage(benchmark::State& state) {
  Run(state, true, [](const Text& page) {
    FriendScanner scanner(page);
    FriendRow row;
    std::size_t rows = 0;
    while (scanner.next(row)) ++rows;
    return rows;
  });
}
void LiteralFriendPage(benchmark::State& state) {
  Run(state, true, [](const Text& page) { return literal::Friends(page).rows.size(); });
}
void FindFriendPage(benchmark::State& state) {
  Run(state, true, [](const Text& page) {
    std::size_t found = 0;
    const TextView view(page);
    for (auto at = view.find(u"friendBlock persona "); at != TextView::npos;
         at = view.find(u"friendBlock persona ", at + 1))
      ++found;
    return found;
  });
}

void ScanInventory(benchmark::State& state) {
  Run(state, false, [](const Text& document) { return ScanCoupons(document).rows.size(); });
}
void StepInventory(benchmark::State& state) {
  Run(state, false, [](const Text& document) {
    CouponScanner scanner(document);
    CouponRow row;
    std::size_t rows = 0;
    while (scanner.next(row)) ++rows;
    return rows;
  });
}
void LiteralInventory(benchmark::State& state) {
  Run(state, false, [](const Text& document) { return literal::Coupons(document).rows.size(); });
}
void FindInventory(benchmark::State& state) {
  Run(state, false, [](const Text& document) {
    std::size_t found = 0;
    const TextView view(document);
    for (auto at = view.find(u"% OFF"); at != TextView::npos; at = view.find(u"% OFF", at + 1)) ++found;
    return found / 2;  // each coupon's name and market name carry the marker
  });
}

}  // namespace

BENCHMARK(ScanFriendPage)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(StepFriendPage)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FindFriendPage)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LiteralFriendPage)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScanInventory)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(StepInventory)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FindInventory)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LiteralInventory)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
