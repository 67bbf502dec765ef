// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The friend scan of a page that is still arriving: in pieces, however the pieces fall and
// wherever the page lies meanwhile, it gives the rows and the rest of the whole page; a page
// that fails gives none, and a NUL ends the page as the working text buffer keeps it.

#include "net/Charset.h"
#include "scan/FriendPageScan.h"
#include "scan/FriendScanner.h"
#include "tests/support/Printers.h"
#include "tests/support/RandomDocuments.h"
#include "text/TextFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kelvaro {
namespace {

using namespace testsupport;

// The scanner fed the page in pieces ending at the given lengths, each piece a fresh copy of
// the page so far (so the page moves at every extend), then the whole page.
FriendScan ScanInPieces(const Text& page, const std::vector<std::size_t>& ends) {
  FriendScan out;
  FriendScanner scanner(TextView{});
  FriendScanner::FriendCells cells;
  const auto take = [&] {
    for (;;) {
      const auto pass = scanner.next(cells);
      if (pass != FriendScanner::Pass::kRow) return pass;
      out.rows.push_back({Text(cells.nickname), Text(cells.profileUrl), Text(cells.status)});
    }
  };
  for (const std::size_t end : ends) {
    const auto sofar = std::make_unique<Text>(page.substr(0, end));
    scanner.extend(*sofar, false);
    EXPECT_EQ(take(), FriendScanner::Pass::kMore) << "at " << end;
  }
  scanner.extend(page, true);
  EXPECT_EQ(take(), FriendScanner::Pass::kEnd);
  out.rest = Text(scanner.rest());
  return out;
}

std::vector<std::size_t> RandomEnds(std::mt19937& rng, std::size_t size, int count) {
  std::vector<std::size_t> ends;
  std::uniform_int_distribution<std::size_t> at(0, size);
  for (int i = 0; i < count; ++i) ends.push_back(at(rng));
  std::sort(ends.begin(), ends.end());
  return ends;
}

TEST(FriendScannerInPieces, EverySplitOfShortPagesGivesTheWholeScan) {
  std::mt19937 rng(20261217);
  for (int i = 0; i < 300 && !HasFailure(); ++i) {
    const Text page = i % 2 ? RandomRecords(rng, FriendRecord(), FriendTokens(), 4, 6)
                            : RandomDocument(rng, FriendTokens(), 8, 6);
    const FriendScan whole = ScanFriends(page);
    for (std::size_t end = 0; end <= page.size() && !HasFailure(); ++end)
      EXPECT_EQ(ScanInPieces(page, {end}), whole) << "page " << i << " split at " << end;
  }
}

TEST(FriendScannerInPieces, ManyPiecesOfLongPagesGiveTheWholeScan) {
  std::mt19937 rng(20261218);
  for (int i = 0; i < 60 && !HasFailure(); ++i) {
    const Text page = i % 3 == 0   ? RandomDocument(rng, FriendTokens(), 2000, 40)
                      : i % 3 == 1 ? RandomRecords(rng, FriendRecord(), FriendTokens(), 300, 8)
                                   : RandomRecords(rng, FriendRecord(), FriendTokens(), 300, 45);
    EXPECT_EQ(ScanInPieces(page, RandomEnds(rng, page.size(), 40)), ScanFriends(page)) << "page " << i;
  }
}

// The scan beside a real decoder on another thread: pieces of UTF-8 (cut inside sequences too)
// decoded into a text that starts small and moves as it grows.
struct Fed {
  std::vector<FriendRow> rows;
  Text rest;
  bool operator==(const Fed&) const = default;
};

Fed ScanBeside(const std::string& bytes, std::mt19937& rng, bool fail = false) {
  FriendPageScan scan;
  auto decoder = net::MakeDecoder("text/html; charset=utf-8", 1 << 26, &scan.Feed());
  std::uniform_int_distribution<std::size_t> piece(1, 9000);
  std::vector<std::size_t> pieces;
  for (std::size_t at = 0; at < bytes.size();) pieces.push_back(std::min(piece(rng), bytes.size() - at)), at += pieces.back();
  Text page;
  std::thread writer([&] {
    std::size_t at = 0;
    for (const std::size_t n : pieces) {
      decoder->append(std::string_view(bytes).substr(at, n));
      at += n;
    }
    if (fail) decoder.reset();
    else page = decoder->finish();
  });
  writer.join();
  Fed out;
  if (fail) {
    scan.Fail();
    EXPECT_TRUE(scan.Rows().empty());
    return out;
  }
  scan.Finish(page);
  const TextBlocks texts = scan.TakeTexts();  // the rows' texts, held here while they are read
  for (const auto& row : scan.Rows()) out.rows.push_back({Text(row[0]), Text(row[1]), Text(row[2])});
  out.rest = Text(scan.Rest(page));
  return out;
}

void PrintTo(const Fed& fed, std::ostream* os) {
  *os << fed.rows.size() << " rows, rest ";
  PrintQuoted(fed.rest.substr(0, 200), os);
}

Fed Expected(const Text& page) {
  const FriendScan whole = ScanFriends(page.substr(0, FindUnit(page, u'\0')));
  return {whole.rows, whole.rest};
}

TEST(FriendPageScan, BesideTheDecoderGivesTheScanOfThePageUpToItsFirstNul) {
  std::mt19937 rng(20261219);
  const Text record = u"<div class=\"friendBlock persona online\" href=\"http://h/p/å\"></a><div class=\"friendBlockContent\">名字<br><span class=\"friendSmallText\">Online</span></div>\n";
  struct Case {
    const char* name;
    Text page;
  };
  // Large enough to be scanned beside the decoding, on a thread of its own.
  Text many;
  for (int i = 0; i < 9000; ++i) many += record;
  const Case cases[] = {
      {"empty", u""},
      {"one_row", record},
      {"rows", many},
      {"noise_and_rows", RandomRecords(rng, FriendRecord(), FriendTokens(), 20000, 30)},
      {"nul_midway", many.substr(0, 1200000) + Text(1, u'\0') + many},
      {"nul_first", Text(1, u'\0') + many},
      {"no_small_text_for_long", many + u"<div class=\"friendBlock persona " + Text(2000000, u'x') + record},
  };
  ASSERT_EQ(Expected(many).rows.size(), 9000u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lone surrogates of the noise reach the page as U+FFFD.
    const std::string bytes = ToUtf8(c.page);
    EXPECT_EQ(ScanBeside(bytes, rng), Expected(FromUtf8(bytes)));
  }
}

TEST(FriendPageScan, AFailedPageGivesNoRows) {
  std::mt19937 rng(20261220);
  Text many;
  for (int i = 0; i < 12000; ++i) many += u"friendBlock persona a\" href=\"u\"></aContent\">n<br>friendSmallText" + Text(60, u'.');
  ScanBeside(ToUtf8(many), rng, true);
}

TEST(FriendPageScan, EndsWithoutAPageWhenDropped) {
  // Neither finished nor failed (the fetch never started): the scan's thread still ends.
  { FriendPageScan scan; }
  FriendPageScan scan;
  auto decoder = net::MakeDecoder("text/html", 1 << 20, &scan.Feed());
  decoder->append(std::string(200000, 'x'));
}

}  // namespace
}  // namespace kelvaro
