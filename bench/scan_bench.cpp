// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The page scanners on friend pages of 1,000 to 1,000,000 friends and inventories of 1,000
// to 100,000 coupons from the test-page library, beside the floor: one pass of the fastest
// search there is for the scanner's main marker ("friendBlock persona ", "% OFF") over the
// same text. Two searches compete for the floor, both counting every occurrence:
//   Find<Finder>  the scanners' own SIMD search (scan/Finder.h);
//   Find<Memchr>  memchr over the text's bytes for the marker's rarest byte in that text,
//                 each hit at a code unit's low byte then compared in full.
// The floor of a size is the faster of the two. Scan* builds the whole result (every row
// kept in a vector); Step* takes the rows one at a time into one reused row and keeps none,
// as the window does when it appends each row to its list; Literal* is the scanners' rules
// read step by step (which copies the rest every pass, so only the smaller sizes).
//
// Counters: rows; bytes_per_second of UTF-16 text. scan_bench_heap is the same program with
// every heap block counted, for peak_x_utf8 and peak_x_utf16 only: the most heap held during
// one scan, the page itself included, divided by the page's size in bytes as UTF-8 (as
// fetched) and as UTF-16 (as held). Its times pay for the counting; read them from scan_bench.
//
// JSON for scripts: scan_bench --benchmark_format=json.

#include "scan/CouponScanner.h"
#include "scan/Finder.h"
#include "scan/FriendScanner.h"
#include "tests/support/LiteralScanners.h"
#include "tools/pages/Pages.h"

#ifdef KELVARO_BENCH_HEAP
#include "bench/HeapCount.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

using namespace kelvaro;

constexpr TextView kBlockMarker = u"friendBlock persona ";
constexpr TextView kOffMarker = u"% OFF";

enum class Kind { FriendPage, Inventory };

const Text& Page(Kind kind, std::size_t n) {
  static std::map<std::pair<Kind, std::size_t>, Text> pages;
  Text& page = pages[{kind, n}];
  if (page.empty()) page = kind == Kind::FriendPage ? pages::FriendPage(n) : pages::Inventory(n);
  return page;
}

// The page's size as the site sends it, in bytes of UTF-8.
std::size_t Utf8Size(Kind kind, std::size_t n) {
  static std::map<std::pair<Kind, std::size_t>, std::size_t> sizes;
  std::size_t& size = sizes[{kind, n}];
  if (size == 0) size = ToUtf8(Page(kind, n)).size();
  return size;
}

// Rows a pass of the floor stands for: each friend block holds its marker once, each coupon
// twice (its name and its market name).
std::size_t RowsOf(Kind kind, std::size_t occurrences) {
  return kind == Kind::FriendPage ? occurrences : occurrences / 2;
}

template <typename Scan>
void Run(benchmark::State& state, Kind kind, Scan scan) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Text& page = Page(kind, n);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = scan(page);
    benchmark::DoNotOptimize(rows);
  }
  if (rows != n) state.SkipWithError("wrong number of rows");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["utf8_MB"] = static_cast<double>(Utf8Size(kind, n)) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size() * sizeof(char16_t)));
#ifdef KELVARO_BENCH_HEAP
  // One more, for the heap peak: the page is held all along, the rest is extra.
  const std::size_t before = bench::HeapLive();
  bench::ResetHeapPeak();
  benchmark::DoNotOptimize(scan(page));
  const double peak = static_cast<double>(bench::HeapPeak() - before + page.size() * sizeof(char16_t));
  state.counters["peak_x_utf8"] = peak / static_cast<double>(ToUtf8(page).size());
  state.counters["peak_x_utf16"] = peak / static_cast<double>(page.size() * sizeof(char16_t));
#endif
}

std::size_t CountWithFinder(TextView text, TextView marker) {
  const scan::Finder finder(marker);
  std::size_t found = 0;
  for (std::size_t at = finder.find(text); at != scan::Finder::npos; at = finder.find(text, at + 1)) ++found;
  return found;
}

// The marker's unit whose low byte is rarest among the text's bytes; the others' high bytes
// are 0 (ASCII markers), which every ASCII unit of the text holds.
std::size_t RarestUnit(TextView text, TextView marker) {
  std::array<std::size_t, 256> count{};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size() * sizeof(char16_t); ++i) ++count[bytes[i]];
  std::size_t best = 0;
  for (std::size_t k = 1; k < marker.size(); ++k)
    if (count[marker[k] & 0xFF] < count[marker[best] & 0xFF]) best = k;
  return best;
}

std::size_t CountWithMemchr(TextView text, TextView marker, std::size_t k) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size() * sizeof(char16_t);
  const auto wanted = static_cast<unsigned char>(marker[k] & 0xFF);
  const auto high = static_cast<unsigned char>(marker[k] >> 8);
  std::size_t found = 0;
  for (std::size_t from = 0; from < size;) {
    const void* hit = std::memchr(bytes + from, wanted, size - from);
    if (!hit) break;
    const auto b = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
    from = b + 1;
    if (b % 2 != 0 || bytes[b + 1] != high) continue;  // not a code unit's low byte, or another unit
    const std::size_t unit = b / 2;
    if (unit >= k && unit - k + marker.size() <= text.size() &&
        text.substr(unit - k, marker.size()) == marker)
      ++found;
  }
  return found;
}

TextView MainMarker(Kind kind) { return kind == Kind::FriendPage ? kBlockMarker : kOffMarker; }

void FindFinder(benchmark::State& state, Kind kind) {
  Run(state, kind,
      [kind](const Text& page) { return RowsOf(kind, CountWithFinder(page, MainMarker(kind))); });
}

void FindMemchr(benchmark::State& state, Kind kind) {
  const Text& page = Page(kind, static_cast<std::size_t>(state.range(0)));
  const std::size_t k = RarestUnit(page, MainMarker(kind));
  state.SetLabel("unit " + std::to_string(k) + " '" + std::string(1, static_cast<char>(MainMarker(kind)[k])) +
                 "'");
  Run(state, kind,
      [kind, k](const Text& page) { return RowsOf(kind, CountWithMemchr(page, MainMarker(kind), k)); });
}

void FindFinderFriendPage(benchmark::State& state) { FindFinder(state, Kind::FriendPage); }
void FindMemchrFriendPage(benchmark::State& state) { FindMemchr(state, Kind::FriendPage); }
void FindFinderInventory(benchmark::State& state) { FindFinder(state, Kind::Inventory); }
void FindMemchrInventory(benchmark::State& state) { FindMemchr(state, Kind::Inventory); }

void ScanFriendPage(benchmark::State& state) {
  Run(state, Kind::FriendPage, [](const Text& page) { return ScanFriends(page).rows.size(); });
}
void StepFriendPage(benchmark::State& state) {
  Run(state, Kind::FriendPage, [](const Text& page) {
    FriendScanner scanner(page);
    FriendRow row;
    std::size_t rows = 0;
    while (scanner.next(row)) ++rows;
    return rows;
  });
}
void LiteralFriendPage(benchmark::State& state) {
  Run(state, Kind::FriendPage, [](const Text& page) { return literal::Friends(page).rows.size(); });
}

void ScanInventory(benchmark::State& state) {
  Run(state, Kind::Inventory, [](const Text& inventory) { return ScanCoupons(inventory).rows.size(); });
}
void StepInventory(benchmark::State& state) {
  Run(state, Kind::Inventory, [](const Text& inventory) {
    CouponScanner scanner(inventory);
    CouponRow row;
    std::size_t rows = 0;
    while (scanner.next(row)) ++rows;
    return rows;
  });
}
void LiteralInventory(benchmark::State& state) {
  Run(state, Kind::Inventory, [](const Text& inventory) { return literal::Coupons(inventory).rows.size(); });
}

}  // namespace

#define KELVARO_FRIENDS(b) \
  BENCHMARK(b)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)
#define KELVARO_COUPONS(b) \
  BENCHMARK(b)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)

// Pages of about 1 MB and 20 MB of UTF-8, as the site sends a large friend list or
// inventory: for the scanners' search paths beside their plain forms.
#define KELVARO_FRIENDS_MB(b) BENCHMARK(b)->Arg(2320)->Arg(46400)->Unit(benchmark::kMillisecond)
#define KELVARO_COUPONS_MB(b) BENCHMARK(b)->Arg(1600)->Arg(31700)->Unit(benchmark::kMillisecond)

KELVARO_FRIENDS(ScanFriendPage);
KELVARO_FRIENDS(StepFriendPage);
KELVARO_FRIENDS(FindFinderFriendPage);
KELVARO_FRIENDS(FindMemchrFriendPage);
BENCHMARK(LiteralFriendPage)
    ->RangeMultiplier(10)
    ->Range(1000, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
KELVARO_FRIENDS_MB(StepFriendPage);
KELVARO_FRIENDS_MB(FindFinderFriendPage);
KELVARO_FRIENDS_MB(FindMemchrFriendPage);
KELVARO_COUPONS(ScanInventory);
KELVARO_COUPONS(StepInventory);
KELVARO_COUPONS(FindFinderInventory);
KELVARO_COUPONS(FindMemchrInventory);
KELVARO_COUPONS_MB(StepInventory);
KELVARO_COUPONS_MB(FindFinderInventory);
KELVARO_COUPONS_MB(FindMemchrInventory);
BENCHMARK(LiteralInventory)
    ->RangeMultiplier(10)
    ->Range(1000, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
