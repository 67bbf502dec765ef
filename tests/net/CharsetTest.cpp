// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>

#include "net/Charset.h"
#include "tests/net/UnderWine.h"

namespace kelvaro::net {
namespace {

// A byte string literal whole, NUL bytes included.
template <std::size_t N>
std::string Bytes(const char (&s)[N]) {
  // N counts the literal's closing NUL, so N - 1 keeps every byte written. Building from the
  // pointer alone would stop at the first embedded NUL and cut the UTF-16 and UTF-32 rows short.
  return std::string(s, N - 1);
}

// Uses each row's name field as its test name, so names must stay letters, digits and underscores,
// as gtest requires.
const auto kRowName = [](const auto& info) { return std::string(info.param.name); };

struct CharsetRow {
  const char* name;
  const char* type;
  const char* want;
};
// Prints only the name when gtest reports a row, not the fields' raw bytes.
void PrintTo(const CharsetRow& row, std::ostream* os) { *os << row.name; }

class CharsetOfTest : public testing::TestWithParam<CharsetRow> {};

// CharsetOf returns the charset parameter lowercased, or an empty string when there is none. The
// parameter name matches in any letter case, blanks around = and after the value are trimmed, a
// charset= inside another parameter's quoted value is skipped, and a backslash in a quoted value
// escapes the next character.
TEST_P(CharsetOfTest, FindsTheParameter) { EXPECT_EQ(CharsetOf(GetParam().type), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    ContentTypes, CharsetOfTest,
    testing::Values(CharsetRow{"Plain", "text/html; charset=UTF-8", "utf-8"},
                    CharsetRow{"QuotedWithoutBlank", "text/html;CHARSET=\"gbk\"", "gbk"},
                    CharsetRow{"AfterAQuotedLookalike", "text/html; q=\"a;charset=x\"; Charset = Shift_JIS ", "shift_jis"},
                    CharsetRow{"NoParameter", "text/html", ""},
                    CharsetRow{"Empty", "", ""},
                    CharsetRow{"BackslashInQuotes", "application/json; charset=\"ut\\f-8\"", "utf-8"}),
    kRowName);

struct DecodeRow {
  const char* name;
  const char* type;
  std::string bytes;
  Text want;
};
void PrintTo(const DecodeRow& row, std::ostream* os) { *os << row.name; }

class DecodeTest : public testing::TestWithParam<DecodeRow> {};

// Rows give raw body bytes and the Content-Type they came with. The expected Text is UTF-16, so
// characters above U+FFFF stand as surrogate pairs in want.
TEST_P(DecodeTest, Decodes) { EXPECT_EQ(DecodeBody(GetParam().bytes, GetParam().type), GetParam().want); }

// Invalid UTF-8 gives one U+FFFD per bad stretch: a lone FF, an E4 B8 missing its last byte and a
// C3 cut off at the end give one each. A missing charset, an unknown one and a //TRANSLIT suffix
// all read as Latin-1, while us-ascii turns a byte above 7F into U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Charsets, DecodeTest,
    testing::Values(
        DecodeRow{"Utf8", "text/html; charset=utf-8", "a\xE4\xB8\xAD\xF0\x9F\x98\x80", u"a\u4e2d\U0001F600"},
        DecodeRow{"Utf8Broken", "text/html; charset=utf-8", "a\xFF" "b\xE4\xB8" "c\xC3", u"a\uFFFDb\uFFFDc\uFFFD"},
        DecodeRow{"Latin1", "text/html; charset=iso-8859-1", "caf\xE9", u"caf\u00e9"},
        DecodeRow{"NoneIsLatin1", "text/html", "caf\xE9", u"caf\u00e9"},
        DecodeRow{"UnknownIsLatin1", "text/html; charset=no-such-charset", "caf\xE9", u"caf\u00e9"},
        DecodeRow{"IconvSuffixIsLatin1", "text/html; charset=\"x//TRANSLIT\"", "caf\xE9", u"caf\u00e9"},
        DecodeRow{"Gbk", "text/html; charset=gbk", "\xD6\xD0\xCE\xC4", u"\u4e2d\u6587"},
        DecodeRow{"ShiftJis", "text/html; charset=Shift_JIS", "\x93\xFA\x96\x7B", u"\u65e5\u672c"},
        DecodeRow{"Windows1252", "text/html; charset=windows-1252", "\x80", u"\u20ac"},
        DecodeRow{"UsAsciiHighByte", "text/html; charset=us-ascii", "a\xFFz", u"a\uFFFDz"},
        DecodeRow{"EucJp", "text/html; charset=euc-jp", "\xC6\xFC\xCB\xDC", u"\u65e5\u672c"},
        DecodeRow{"Big5", "text/html; charset=big5", "\xA4\xA4\xA4\xE5", u"\u4e2d\u6587"},
        DecodeRow{"EucKr", "text/html; charset=euc-kr", "\xC7\xD1\xB1\xB9", u"\ud55c\uad6d"},
        DecodeRow{"Koi8R", "text/html; charset=koi8-r", "\xF0\xD2\xC9", u"\u041f\u0440\u0438"},
        DecodeRow{"Iso8859_7", "text/html; charset=iso-8859-7", "\xE1\xE2", u"\u03b1\u03b2"},
        DecodeRow{"Utf16LittleEndianMark", "text/html; charset=utf-16", Bytes("\xFF\xFE" "A\0"), u"A"},
        DecodeRow{"Utf16BigEndianMark", "text/html; charset=utf-16", Bytes("\xFE\xFF\0A\x4E\x2D"), u"A\u4e2d"},
        // Both systems read UTF-16 without a byte order mark as little-endian.
        DecodeRow{"Utf16WithoutMark", "text/html; charset=utf-16", Bytes("\x2D\x4E" "A\0"), u"\u4e2dA"},
        DecodeRow{"Utf16BePair", "text/html; charset=utf-16be", Bytes("\0A\xD8\x3D\xDE\x00"), u"A\U0001F600"},
        DecodeRow{"Utf16OddByteAtEnd", "text/html; charset=utf-16le", Bytes("A\0B"), u"A\uFFFD"},
        DecodeRow{"Utf32BigEndianMark", "text/html; charset=utf-32", Bytes("\0\0\xFE\xFF\0\0\0A\0\x01\xF6\0"), u"A\U0001F600"},
        DecodeRow{"Ucs2", "text/html; charset=ucs-2", Bytes("\x2D\x4E" "A\0"), u"\u4e2dA"},
        DecodeRow{"Ucs4", "text/html; charset=ucs-4", Bytes("\0\0\x4E\x2D\0\0\0A"), u"\u4e2dA"}),
    kRowName);

// One unit that cannot be read is skipped whole, 2 or 4 bytes, and the text after it is read
// in step: "中A" each time.
INSTANTIATE_TEST_SUITE_P(
    BadUnits, DecodeTest,
    testing::Values(
        DecodeRow{"Utf16LeUnpairedHigh", "text/html; charset=utf-16le", Bytes("\x3D\xD8\x2D\x4E" "A\0"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Utf16LeUnpairedLow", "text/html; charset=utf-16le", Bytes("\x00\xDC\x2D\x4E" "A\0"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Utf16BeUnpairedHigh", "text/html; charset=utf-16be", Bytes("\xD8\x3D\x4E\x2D\0A"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Utf16BeUnpairedLow", "text/html; charset=utf-16be", Bytes("\xDE\x00\x4E\x2D\0A"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Utf16MarkedUnpairedHigh", "text/html; charset=utf-16", Bytes("\xFE\xFF\xD8\x3D\x4E\x2D\0A"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Ucs2Surrogate", "text/html; charset=ucs-2", Bytes("\x3D\xD8\x2D\x4E" "A\0"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Utf32LeOutOfRange", "text/html; charset=utf-32le", Bytes("\0\0\x11\0\x2D\x4E\0\0" "A\0\0\0"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Utf32BeOutOfRange", "text/html; charset=utf-32be", Bytes("\0\x11\0\0\0\0\x4E\x2D\0\0\0A"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Utf32BeSurrogate", "text/html; charset=utf-32be", Bytes("\0\0\xD8\x3D\0\0\x4E\x2D\0\0\0A"), u"\uFFFD\u4e2dA"},
        DecodeRow{"Ucs4OutOfRange", "text/html; charset=ucs-4", Bytes("\x7F\0\0\0\0\0\x4E\x2D\0\0\0A"), u"\uFFFD\u4e2dA"}),
    kRowName);

// The expected U+0080 and U+1F600 lie outside GBK, so only a full GB18030 table yields them.
TEST(CharsetTest, DecodesGb18030) {
  if (UnderWine()) GTEST_SKIP() << "Wine 8 has no code page 54936 (GB18030); Windows has";
  EXPECT_EQ(DecodeBody("\x81\x30\x81\x30\xA8\xA6\x94\x39\xFC\x36", "text/html; charset=gb18030"),
            u"\u0080\u00e9\U0001F600");
}

// A body and its Content-Type. There is no want field: the reference is whatever DecodeBody makes
// of the whole body.
struct PiecesRow {
  const char* name;
  const char* type;
  std::string bytes;
};
void PrintTo(const PiecesRow& row, std::ostream* os) { *os << row.name; }

class PiecesTest : public testing::TestWithParam<PiecesRow> {};

// A body arrives in pieces cut anywhere: every cut into three pieces decodes as the whole.
TEST_P(PiecesTest, DecodeAsTheWhole) {
  // The whole-body decode is the reference every split must match, so these rows check that pieces
  // and whole agree, not that the result is any particular text.
  const auto& [name, type, bytes] = GetParam();
  const Text whole = DecodeBody(bytes, type);
  // a runs over every cut point and b over every later one, so empty pieces occur too. A body of n
  // bytes gives (n + 1)(n + 2) / 2 splits, for example 10 for 3 bytes.
  for (std::size_t a = 0; a <= bytes.size(); ++a)
    for (std::size_t b = a; b <= bytes.size(); ++b) {
      // A fresh decoder for each split, so nothing left over from an earlier split's appends can
      // reach this one.
      auto d = MakeDecoder(type);
      d->append(std::string_view(bytes).substr(0, a));
      d->append(std::string_view(bytes).substr(a, b - a));
      d->append(std::string_view(bytes).substr(b));
      // ASSERT stops at the first bad split, and the message names both cut points so that split
      // can be rerun by hand.
      ASSERT_EQ(d->finish(), whole) << "split at " << a << ", " << b;
    }
}

// Most rows end inside a sequence or unit, such as the UTF-8 F0 9F or the GBK lead byte D6. finish
// must turn that unfinished tail into the same text however the body was cut. ISO-2022-JP also
// carries escape-switched state across the cuts.
INSTANTIATE_TEST_SUITE_P(
    Charsets, PiecesTest,
    testing::Values(
        PiecesRow{"Utf8", "text/html; charset=utf-8",
                  "a\xE4\xB8\xAD\xF0\x9F\x98\x80\xE4\xB8" "b\xFF\xC3\xA9\xE0\x80\xED\xA0\x80z\xF0\x9F"},
        PiecesRow{"Gbk", "text/html; charset=gbk", "a\xD6\xD0\xCE\xC4 b\xD6"},
        PiecesRow{"ShiftJis", "text/html; charset=shift_jis", "\x93\xFA\x96\x7B x \x93"},
        PiecesRow{"Utf16", "text/html; charset=utf-16", Bytes("\xFF\xFE" "A\0\x3D\xD8\x00\xDE" "B")},
        PiecesRow{"Utf16LeBadUnits", "text/html; charset=utf-16le", Bytes("\x3D\xD8\x2D\x4E\x00\xDC" "A\0\x3D")},
        PiecesRow{"Utf32LeBadUnits", "text/html; charset=utf-32le", Bytes("\0\0\x11\0\x2D\x4E\0\0\0\xD8\0\0" "A\0")},
        PiecesRow{"Iso2022Jp", "text/html; charset=iso-2022-jp", "a\x1B$B$\"\x1B(Bz"},
        PiecesRow{"Gb18030", "text/html; charset=gb18030", "a\x81\x30\x81\x30\xD6\xD0\x94\x39\xFC\x36 \x81"},
        PiecesRow{"EucJp", "text/html; charset=euc-jp", "\xC6\xFC\x8E\xB1 \xCB"},
        PiecesRow{"Latin1", "text/html", "caf\xE9"}),
    kRowName);

// A page of a few megabytes of mixed text.
const Text& LargeText() {
  // Built once on first use and shared by both large tests. Each line mixes ASCII, CJK, a run of 0
  // to 49 x and an emoji, repeated until the text holds at least 1,500,000 UTF-16 units.
  static const Text text = [] {
    Text t;
    for (int row = 0; t.size() < 1500000; ++row)
      t += u"<div class=\"friendBlock\">\u597d\u53cb " + Text(row % 50, u'x') + u" \U0001F600 Online</div>\n";
    return t;
  }();
  return text;
}
// Writes each UTF-16 unit low byte first. An emoji's surrogate pair goes out as two such units,
// which together are valid UTF-16LE.
std::string AsUtf16Le(const Text& text) {
  std::string bytes;
  for (const char16_t u : text) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return bytes;
}

// form chooses how LargeText is turned into bytes: UTF-8, UTF-16LE, or one byte per unit for
// Latin-1.
struct LargeRow {
  const char* name;
  const char* type;
  enum Form { kUtf8, kUtf16Le, kLatin1 } form;
  // The Content-Length as the decoder hears it before the first byte: the body's, none
  // (chunked), or one that falls short of the text (a charset that gives more units than bytes).
  enum Length { kExact, kNone, kShort } length;
  // The most bytes the client takes: its default, or one that falls short of the body (the
  // text then grows past what the decoder reserved for it).
  enum Bound { kDefaultBound, kShortBound } bound = kDefaultBound;
};
void PrintTo(const LargeRow& row, std::ostream* os) { *os << row.name; }

class LargeBodyTest : public testing::TestWithParam<LargeRow> {};

// Pieces of an odd size cut sequences and units everywhere; with no length known, or one too
// short, or a bound short of the body, the text grows past what was reserved for it.
TEST_P(LargeBodyTest, DecodesWhole) {
  const auto& [name, type, form, length, bound] = GetParam();
  Text want = LargeText();
  std::string bytes;
  if (form == LargeRow::kUtf8) bytes = ToUtf8(want);
  if (form == LargeRow::kUtf16Le) bytes = AsUtf16Le(want);
  // Latin-1 maps each byte to the code point of the same value, so every unit is first cut to its
  // low byte. want then holds exactly what the decoder must give back, and bytes holds one byte
  // per unit.
  if (form == LargeRow::kLatin1) {
    for (char16_t& u : want) u &= 0xFF;
    bytes.assign(want.begin(), want.end());
  }
  // The short bound is a quarter of the body's bytes, so the decoder takes four times more than
  // the bound it was made with.
  auto d = bound == LargeRow::kShortBound ? MakeDecoder(type, bytes.size() / 4) : MakeDecoder(type);
  if (length == LargeRow::kExact) d->expect(bytes.size());
  // kShort announces only a third of the bytes, so the text outgrows anything reserved from that
  // length. kNone calls expect not at all.
  if (length == LargeRow::kShort) d->expect(bytes.size() / 3);
  // Pieces of an odd 65521 bytes. In UTF-16 every other cut falls inside a unit, and in UTF-8 the
  // cuts land at shifting places within sequences.
  for (std::size_t at = 0; at < bytes.size(); at += 65521) d->append(std::string_view(bytes).substr(at, 65521));
  // EXPECT_TRUE on == keeps a failure from printing two texts several megabytes long.
  EXPECT_TRUE(d->finish() == want);
}

INSTANTIATE_TEST_SUITE_P(Bodies, LargeBodyTest,
                         testing::Values(LargeRow{"Utf8WithLength", "text/html; charset=utf-8", LargeRow::kUtf8, LargeRow::kExact},
                                         LargeRow{"Utf8Chunked", "text/html; charset=utf-8", LargeRow::kUtf8, LargeRow::kNone},
                                         LargeRow{"Utf8ShortLength", "text/html; charset=utf-8", LargeRow::kUtf8, LargeRow::kShort},
                                         LargeRow{"Utf16WithLength", "text/html; charset=utf-16le", LargeRow::kUtf16Le, LargeRow::kExact},
                                         LargeRow{"Utf16Chunked", "text/html; charset=utf-16le", LargeRow::kUtf16Le, LargeRow::kNone},
                                         LargeRow{"Latin1WithLength", "text/html", LargeRow::kLatin1, LargeRow::kExact},
                                         LargeRow{"Latin1Chunked", "text/html", LargeRow::kLatin1, LargeRow::kNone},
                                         LargeRow{"Utf8ChunkedPastTheBound", "text/html; charset=utf-8", LargeRow::kUtf8,
                                                  LargeRow::kNone, LargeRow::kShortBound},
                                         LargeRow{"Utf8WithLengthPastTheBound", "text/html; charset=utf-8", LargeRow::kUtf8,
                                                  LargeRow::kExact, LargeRow::kShortBound},
                                         LargeRow{"Utf16ChunkedPastTheBound", "text/html; charset=utf-16le",
                                                  LargeRow::kUtf16Le, LargeRow::kNone, LargeRow::kShortBound},
                                         LargeRow{"Latin1ShortLength", "text/html", LargeRow::kLatin1, LargeRow::kShort}),
                         kRowName);

// A text of several huge pages, whose pages are made ready beside the decoder: decoded whole
// with its length and without one, and dropped halfway (a fetch that fails) without waiting on
// the rest of the body.
struct ManyPagesRow {
  // withLength calls expect with the body's size first. With finished the whole body is fed and
  // the text checked; otherwise only half is fed and finish is never called.
  const char* name;
  bool withLength;
  bool finished;
};
void PrintTo(const ManyPagesRow& row, std::ostream* os) { *os << row.name; }

class ManyPagesTest : public testing::TestWithParam<ManyPagesRow> {};

TEST_P(ManyPagesTest, DecodesWholeOrDrops) {
  const auto& [name, withLength, finished] = GetParam();
  // Four copies make the body long enough to span dozens of 262144-byte appends.
  const Text want = LargeText() + LargeText() + LargeText() + LargeText();  // about 12 MB of text
  const std::string bytes = ToUtf8(want);
  auto d = MakeDecoder("text/html; charset=utf-8");
  if (withLength) d->expect(bytes.size());
  const std::size_t upTo = finished ? bytes.size() : bytes.size() / 2;
  // std::min shortens the last append, so exactly upTo bytes are fed even when that is half an
  // odd-sized body.
  for (std::size_t at = 0; at < upTo; at += 262144)
    d->append(std::string_view(bytes).substr(at, std::min<std::size_t>(262144, upTo - at)));
  if (finished) {
    EXPECT_TRUE(d->finish() == want);
  }
  // For the unfinished rows, destroying the half-fed decoder is the dropped fetch: it must return
  // without the rest of the body ever arriving.
  d.reset();
}

INSTANTIATE_TEST_SUITE_P(Bodies, ManyPagesTest,
                         testing::Values(ManyPagesRow{"WithLength", true, true}, ManyPagesRow{"Chunked", false, true},
                                         ManyPagesRow{"WithLengthDroppedHalfway", true, false},
                                         ManyPagesRow{"ChunkedDroppedHalfway", false, false}),
                         kRowName);

}  // namespace
}  // namespace kelvaro::net
