// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a large fetched page into text, without the socket: the UTF-8 reader's ASCII fast
// path beside its byte-by-byte reference, and the body decoders fed 256 KiB pieces as the
// response reader hands them over, once with the Content-Length known and once without it
// (a chunked reply), timed by the wall clock since a large text's pages are made ready on a
// thread of their own. On friend pages of the page library of about 1 MB and 20 MB (Page*):
// the reader's fast path beside its reference, and the working text's search for a NUL
// (FindUnit) beside the plain search of the standard library, u16string_view::find.
//
// Counters: MB/s of body bytes; faults_per_MB: minor page faults during one decode, per
// megabyte of body; peak_x_body: the most memory resident during one decode above what was
// resident before it, the finished text included, divided by the body's size (the kernel's
// high-water mark, reset before each decode through /proc/self/clear_refs).

#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "net/Charset.h"
#include "text/Text.h"
#include "text/Utf8.h"
#include "tools/pages/Pages.h"

#include <map>

namespace {

constexpr std::size_t kBodyBytes = 50 * 1000 * 1000;
constexpr std::size_t kPiece = 256 * 1024;

// HTML-like text with some Chinese, as a friend page has; bytes of UTF-8.
const std::string& Page() {
  static const std::string page = [] {
    const std::string row =
        "<div class=\"friendBlock\"><a href=\"/profiles/76561198000000000\">\xE5\xA5\xBD\xE5\x8F\x8B</a> Online</div>\n";
    std::string bytes;
    bytes.reserve(kBodyBytes);
    while (bytes.size() + row.size() <= kBodyBytes) bytes += row;
    bytes.append(kBodyBytes - bytes.size(), 'x');
    return bytes;
  }();
  return page;
}

long ProcStatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

void ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The reader's fast path (fast) or its reference over page, again and again.
void Read(benchmark::State& state, const std::string& page, bool fast) {
  std::u16string out(page.size(), u'\0');
  for (auto _ : state) {
    char16_t* end = fast ? kelvaro::utf8::Decode(page, out.data()) : kelvaro::utf8::DecodeScalar(page, out.data());
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void Utf8Reader(benchmark::State& state, bool fast) { Read(state, Page(), fast); }

// A friend page of the page library as the site sends it: friends enough for about
// state.range(0) bytes of UTF-8 (a block takes about 430).
const std::string& FriendPageBytes(std::size_t bytes) {
  static std::map<std::size_t, std::string> pages;
  std::string& page = pages[bytes];
  if (page.empty()) page = kelvaro::ToUtf8(kelvaro::pages::FriendPage(bytes / 430));
  return page;
}

void PageReader(benchmark::State& state, bool fast) {
  const std::string& page = FriendPageBytes(static_cast<std::size_t>(state.range(0)));
  Read(state, page, fast);
  state.counters["utf8_MB"] = static_cast<double>(page.size()) / 1e6;
}

// The whole page searched for a NUL, which it does not hold, as the working text does.
void PageFindNul(benchmark::State& state, bool fast) {
  const std::string& bytes = FriendPageBytes(static_cast<std::size_t>(state.range(0)));
  const kelvaro::Text text = kelvaro::FromUtf8(bytes);
  for (auto _ : state) {
    std::size_t at = fast ? kelvaro::FindUnit(text, u'\0') : kelvaro::TextView(text).find(u'\0');
    benchmark::DoNotOptimize(at);
  }
  state.counters["utf8_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(char16_t)));
}

void Body(benchmark::State& state, const char* contentType, bool withLength) {
  const std::string& page = Page();
  double faults = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakRss();
    const long before = ProcStatusKb("VmRSS");
    const long faultsBefore = MinorFaults();
    state.ResumeTiming();
    {
      auto decoder = kelvaro::net::MakeDecoder(contentType);
      if (withLength) decoder->expect(page.size());
      for (std::size_t at = 0; at < page.size(); at += kPiece)
        decoder->append(std::string_view(page).substr(at, kPiece));
      const kelvaro::Text text = decoder->finish();
      benchmark::DoNotOptimize(text.data());
      state.PauseTiming();
      faults += static_cast<double>(MinorFaults() - faultsBefore);
      peak += static_cast<double>(ProcStatusKb("VmHWM") - before) * 1024.0;
    }
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["faults_per_MB"] = faults / runs / (static_cast<double>(page.size()) / 1e6);
  state.counters["peak_x_body"] = peak / runs / static_cast<double>(page.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

}  // namespace

BENCHMARK_CAPTURE(Utf8Reader, fast, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Utf8Reader, scalar, false)->Unit(benchmark::kMillisecond);
#define KELVARO_PAGE_MB(b, name, fast) \
  BENCHMARK_CAPTURE(b, name, fast)->Arg(1000 * 1000)->Arg(20 * 1000 * 1000)->Unit(benchmark::kMillisecond)
KELVARO_PAGE_MB(PageReader, fast, true);
KELVARO_PAGE_MB(PageReader, scalar, false);
KELVARO_PAGE_MB(PageFindNul, FindUnit, true);
KELVARO_PAGE_MB(PageFindNul, u16string_view_find, false);
BENCHMARK_CAPTURE(Body, utf8_with_length, "text/html; charset=utf-8", true)
    ->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK_CAPTURE(Body, utf8_chunked, "text/html; charset=utf-8", false)
    ->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK_CAPTURE(Body, latin1_with_length, "text/html", true)
    ->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK_CAPTURE(Body, latin1_chunked, "text/html", false)
    ->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

int main(int argc, char** argv) {
  // Every large buffer a fresh mapping, as in the program's first fetch: glibc otherwise
  // raises this threshold after the first large free, and later rounds would reuse memory
  // that is already resident.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
