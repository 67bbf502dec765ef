// The page scanners on friend pages of 1,000 to 100,000 friends and inventories of 1,000 to
// 100,000 coupons from the test-page library. Beside each: the rules read step by step
// (which copies the rest every pass, so only the smaller sizes) and one plain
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
#include "tests/support/LiteralScanners.h"
#include "tests/support/Pages.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>


namespace {

using namespace kelvaro;

std::size_t Utf8Size(const Text& text) { return ToUtf8(text).size(); }

const Text& Page(bool friends, std::size_t n) {
  static std::map<std::pair<bool, std::size_t>, Text> pages;
  auto& page = pages[{friends, n}];
  if (page.empty()) page = friends ? testsupport::FriendPage(n) : testsupport::Inventory(n);
  return page;
}

template <typename Scan>
void Run(benchmark::State& state, bool friends, Scan scan) {
  const auto n = static_cast<std::size_t>(state.range(0));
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
  if (rows != n) state.SkipWithError("wrong number of rows");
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
