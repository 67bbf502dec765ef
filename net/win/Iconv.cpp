// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "iconv.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/Ascii.h"

namespace {

// Picks the reader for a charset: CodePage goes through MultiByteToWideChar with the page's
// lead-byte table, Ascii takes only bytes below 0x80, Units reads fixed-width units, and Iso2022Jp
// and EucJp turn JIS X 0208 pairs into Shift_JIS pairs read with code page 932.
enum class Kind { CodePage, Ascii, Units, Iso2022Jp, EucJp };

// Charsets of fixed-width units: UTF-16 and UCS-2 (two bytes), UTF-32 and UCS-4 (four). They
// read as glibc's iconv reads them, so a page decodes alike on both systems: without a
// byte order mark, UTF-16, UTF-32 and UCS-2 are little-endian (glibc takes the host's order,
// and every Windows host is little-endian), UCS-4 is big-endian.
enum class Order { Little, Big, Mark };  // Mark: a byte order mark at the start decides
// Every entry in the table sets width to 2 or 4; with Order::Mark, the first step of a conversion
// fixes the byte order.
struct Units {
  int width = 0;
  Order order = Order::Little;
  bool pairs = false;  // UTF-16 joins surrogate pairs; UCS-2 reads no surrogate at all
};

// codePage is only read for Kind::CodePage and units only for Kind::Units; the other kinds leave
// them zero.
struct Name {
  const char* name;
  Kind kind;
  UINT codePage;
  Units units{};
};

// The UTF-32 entries leave pairs false, which unitsStep ignores at width 4 because it builds
// surrogate pairs from values above 0xFFFF itself.
constexpr Units kUtf16{2, Order::Mark, true}, kUtf16Le{2, Order::Little, true}, kUtf16Be{2, Order::Big, true};
constexpr Units kUcs2{2, Order::Mark, false}, kUcs2Le{2, Order::Little, false}, kUcs2Be{2, Order::Big, false};
constexpr Units kUtf32{4, Order::Mark}, kUtf32Le{4, Order::Little}, kUtf32Be{4, Order::Big};

// The charset names pages use (lower case, as the decoder passes them), to their readers.
constexpr Name kNames[] = {
    {"gbk", Kind::CodePage, 936}, {"gb2312", Kind::CodePage, 936}, {"cp936", Kind::CodePage, 936},
    {"windows-936", Kind::CodePage, 936}, {"x-gbk", Kind::CodePage, 936}, {"euc-cn", Kind::CodePage, 936},
    {"csgb2312", Kind::CodePage, 936}, {"gb18030", Kind::CodePage, 54936},
    {"shift_jis", Kind::CodePage, 932}, {"shift-jis", Kind::CodePage, 932}, {"sjis", Kind::CodePage, 932},
    {"x-sjis", Kind::CodePage, 932}, {"ms_kanji", Kind::CodePage, 932}, {"cp932", Kind::CodePage, 932},
    {"windows-31j", Kind::CodePage, 932}, {"csshiftjis", Kind::CodePage, 932},
    {"euc-kr", Kind::CodePage, 949}, {"ks_c_5601-1987", Kind::CodePage, 949}, {"cp949", Kind::CodePage, 949},
    {"windows-949", Kind::CodePage, 949}, {"big5", Kind::CodePage, 950}, {"x-big5", Kind::CodePage, 950},
    {"cp950", Kind::CodePage, 950},
    {"windows-1250", Kind::CodePage, 1250}, {"windows-1251", Kind::CodePage, 1251},
    {"windows-1252", Kind::CodePage, 1252}, {"windows-1253", Kind::CodePage, 1253},
    {"windows-1254", Kind::CodePage, 1254}, {"windows-1255", Kind::CodePage, 1255},
    {"windows-1256", Kind::CodePage, 1256}, {"windows-1257", Kind::CodePage, 1257},
    {"windows-1258", Kind::CodePage, 1258}, {"cp1250", Kind::CodePage, 1250}, {"cp1251", Kind::CodePage, 1251},
    {"cp1252", Kind::CodePage, 1252}, {"cp1253", Kind::CodePage, 1253}, {"cp1254", Kind::CodePage, 1254},
    {"cp1255", Kind::CodePage, 1255}, {"cp1256", Kind::CodePage, 1256}, {"cp1257", Kind::CodePage, 1257},
    {"cp1258", Kind::CodePage, 1258},
    {"iso-8859-2", Kind::CodePage, 28592}, {"iso-8859-3", Kind::CodePage, 28593},
    {"iso-8859-4", Kind::CodePage, 28594}, {"iso-8859-5", Kind::CodePage, 28595},
    {"iso-8859-6", Kind::CodePage, 28596}, {"iso-8859-7", Kind::CodePage, 28597},
    {"iso-8859-8", Kind::CodePage, 28598}, {"iso-8859-9", Kind::CodePage, 28599},
    {"iso-8859-13", Kind::CodePage, 28603}, {"iso-8859-15", Kind::CodePage, 28605},
    {"koi8-r", Kind::CodePage, 20866}, {"koi8-u", Kind::CodePage, 21866},
    {"windows-874", Kind::CodePage, 874}, {"tis-620", Kind::CodePage, 874}, {"cp874", Kind::CodePage, 874},
    {"ibm866", Kind::CodePage, 866}, {"cp866", Kind::CodePage, 866}, {"ibm437", Kind::CodePage, 437},
    {"cp437", Kind::CodePage, 437}, {"ibm850", Kind::CodePage, 850}, {"cp850", Kind::CodePage, 850},
    {"macintosh", Kind::CodePage, 10000}, {"x-mac-roman", Kind::CodePage, 10000},
    {"us-ascii", Kind::Ascii, 0}, {"ascii", Kind::Ascii, 0}, {"ansi_x3.4-1968", Kind::Ascii, 0},
    {"iso646-us", Kind::Ascii, 0},
    {"utf-16", Kind::Units, 0, kUtf16}, {"utf16", Kind::Units, 0, kUtf16},
    {"utf-16le", Kind::Units, 0, kUtf16Le}, {"utf16le", Kind::Units, 0, kUtf16Le},
    {"utf-16be", Kind::Units, 0, kUtf16Be}, {"utf16be", Kind::Units, 0, kUtf16Be},
    {"ucs-2", Kind::Units, 0, kUcs2Le}, {"ucs2", Kind::Units, 0, kUcs2Le}, {"ucs-2le", Kind::Units, 0, kUcs2Le},
    {"unicodelittle", Kind::Units, 0, kUcs2Le}, {"ucs-2be", Kind::Units, 0, kUcs2Be},
    {"unicodebig", Kind::Units, 0, kUcs2Be}, {"unicode", Kind::Units, 0, kUcs2}, {"csunicode", Kind::Units, 0, kUcs2},
    {"utf-32", Kind::Units, 0, kUtf32}, {"utf32", Kind::Units, 0, kUtf32},
    {"utf-32le", Kind::Units, 0, kUtf32Le}, {"utf32le", Kind::Units, 0, kUtf32Le}, {"ucs-4le", Kind::Units, 0, kUtf32Le},
    {"utf-32be", Kind::Units, 0, kUtf32Be}, {"utf32be", Kind::Units, 0, kUtf32Be}, {"ucs-4", Kind::Units, 0, kUtf32Be},
    {"ucs-4be", Kind::Units, 0, kUtf32Be}, {"ucs4", Kind::Units, 0, kUtf32Be}, {"csucs4", Kind::Units, 0, kUtf32Be},
    {"iso-10646", Kind::Units, 0, kUtf32Be}, {"10646-1:1993", Kind::Units, 0, kUtf32Be},
    {"iso-2022-jp", Kind::Iso2022Jp, 0}, {"csiso2022jp", Kind::Iso2022Jp, 0},
    {"euc-jp", Kind::EucJp, 0}, {"x-euc-jp", Kind::EucJp, 0},
};

// One step of decoding: a character (up to two UTF-16 units) from `used` bytes, or none.
struct Step {
  // A Char with count 0 is a shift that consumes bytes and writes nothing; iconv maps Incomplete
  // to EINVAL and Illegal to EILSEQ.
  enum { Char, Incomplete, Illegal } result;
  // Failures keep used at 0, so iconv leaves *in at the first byte of the character that failed.
  std::size_t used = 0;
  char16_t units[2] = {0, 0};
  // 0, 1 or 2 UTF-16 units; iconv needs count * 2 bytes of output for the step.
  int count = 0;
};

Step Char(std::size_t used, char16_t unit) { return {Step::Char, used, {unit, 0}, 1}; }
// iconv still advances *in by used for a shift, so an escape or a byte order mark is consumed
// without output.
Step Shift(std::size_t used) { return {Step::Char, used, {0, 0}, 0}; }  // a state change, no character
constexpr Step kIncomplete{Step::Incomplete};
constexpr Step kIllegal{Step::Illegal};

// JIS X 0208 row and cell (each 0x21..0x7E) to the Shift_JIS pair code page 932 reads.
void JisToSjis(unsigned char j1, unsigned char j2, char out[2]) {
  // Example: row 0x21, cell 0x21 gives s1 = (0x22 >> 1) + 0x70 = 0x81 and, the row being odd, s2 =
  // 0x21 + 0x1F = 0x40; row 0x30, cell 0x21 gives 0x88 and 0x21 + 0x7E = 0x9F.
  const int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  // Odd rows use the lower trail range and step over 0x7F: cell 0x5F becomes 0x7E, cell 0x60
  // becomes 0x80.
  const int s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  out[0] = static_cast<char>(s1);
  out[1] = static_cast<char>(s2);
}

}  // namespace

// The state behind an iconv_t: iconv_open fills kind, codePage, info and units, iconv_close
// deletes it, and bigEndian, orderKnown and mode change as iconv reads.
struct KelvaroIconv {
  Kind kind = Kind::CodePage;
  UINT codePage = 0;
  // Filled by GetCPInfo only for Kind::CodePage; isLead and codePageStep read its lead-byte ranges
  // and MaxCharSize.
  CPINFO info{};
  Units units{};
  // Stateful charsets: the byte order once a byte order mark may have been read; ISO-2022-JP's mode.
  bool bigEndian = false, orderKnown = false;
  // Only iso2022Step reads mode; it carries over between iconv calls, and a call with a null in
  // sets it back to Ascii.
  enum class Mode { Ascii, Roman, Jis0208, Katakana } mode = Mode::Ascii;

  // iconv calls this only while at least one byte remains, so each reader may look at p[0] before
  // checking n.
  Step step(const unsigned char* p, std::size_t n) {
    switch (kind) {
      case Kind::Ascii: return p[0] < 0x80 ? Char(1, p[0]) : kIllegal;
      case Kind::CodePage: return codePageStep(p, n);
      case Kind::Units: return unitsStep(p, n);
      case Kind::Iso2022Jp: return iso2022Step(p, n);
      case Kind::EucJp: return eucJpStep(p, n);
    }
    return kIllegal;
  }

  // MB_ERR_INVALID_CHARS makes an invalid sequence fail with 0 instead of yielding a replacement;
  // 0 or more than two units count as illegal, and used is always the whole size.
  Step convert(const char* bytes, int size) const {
    WCHAR out[4];
    const int got = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, out, 4);
    if (got < 1 || got > 2) return kIllegal;
    Step s{Step::Char, static_cast<std::size_t>(size), {static_cast<char16_t>(out[0]), 0}, got};
    if (got == 2) s.units[1] = static_cast<char16_t>(out[1]);
    return s;
  }

  // LeadByte holds inclusive ranges as pairs of bytes; the loop stops at the first pair whose
  // start is zero.
  bool isLead(unsigned char b) const {
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
      if (b >= info.LeadByte[i] && b <= info.LeadByte[i + 1]) return true;
    return false;
  }

  // Decides how many bytes the character needs before converting: 1 on single-byte pages, 2 after
  // a lead byte, 2 or 4 on GB18030. Example: 0x81 0x30 with n = 3 needs four bytes, so it returns
  // Incomplete.
  Step codePageStep(const unsigned char* p, std::size_t n) const {
    if (p[0] < 0x80) return Char(1, p[0]);  // every code page we name reads ASCII as ASCII
    std::size_t length = 1;
    if (codePage == 54936) {
      // GB18030: a lead byte, then one byte or three more when the second is a digit.
      if (p[0] >= 0x81 && p[0] <= 0xFE) {
        if (n < 2) return kIncomplete;
        length = p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
      }
    } else if (info.MaxCharSize > 1 && isLead(p[0])) {
      length = 2;
    }
    if (n < length) return kIncomplete;
    return convert(reinterpret_cast<const char*>(p), static_cast<int>(length));
  }

  // Builds the unit from width bytes in the current order. Example at width 2, bytes 0x41 0x00:
  // little-endian gives 0x0041, big-endian 0x4100.
  char32_t unit(const unsigned char* p) const {
    char32_t value = 0;
    for (int k = 0; k < units.width; ++k)
      value |= static_cast<char32_t>(p[bigEndian ? k : units.width - 1 - k]) << (8 * (units.width - 1 - k));
    return value;
  }

  // Whether p starts with a byte order mark of the charset's width; if so, its byte order.
  bool readMark(const unsigned char* p) {
    // unitsStep has already checked that width bytes are there. Width 2: FF FE is little-endian,
    // FE FF big; width 4: FF FE 00 00 little, 00 00 FE FF big.
    const bool wide = units.width == 4;
    if (p[0] == 0xFF && p[1] == 0xFE && (!wide || (p[2] == 0 && p[3] == 0))) return bigEndian = false, true;
    if (!wide && p[0] == 0xFE && p[1] == 0xFF) return bigEndian = true, true;
    if (wide && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) return bigEndian = true, true;
    return false;
  }

  // The first step fixes the byte order; a Mark charset without a mark stays little-endian because
  // only Order::Big sets bigEndian here.
  Step unitsStep(const unsigned char* p, std::size_t n) {
    const auto width = static_cast<std::size_t>(units.width);
    if (n < width) return kIncomplete;
    if (!orderKnown) {
      orderKnown = true;
      bigEndian = units.order == Order::Big;
      // A byte order mark is read once, at the start.
      if (units.order == Order::Mark && readMark(p)) return Shift(width);
    }
    const char32_t first = unit(p);
    if (width == 4) {
      // At width 4, values above 0x10FFFF and surrogate values are rejected.
      if (first > 0x10FFFF || (first >= 0xD800 && first <= 0xDFFF)) return kIllegal;
      if (first < 0x10000) return Char(4, static_cast<char16_t>(first));
      // Example: 0x1F600 gives v = 0xF600, high 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 =
      // 0xDE00.
      const char32_t v = first - 0x10000;
      return {Step::Char, 4, {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))}, 2};
    }
    // At width 2, a low surrogate with no high one before it is illegal; any non-surrogate unit is
    // a character of two bytes.
    if (first >= 0xDC00 && first <= 0xDFFF) return kIllegal;
    if (first < 0xD800 || first > 0xDBFF) return Char(2, static_cast<char16_t>(first));
    // UCS-2 rejects a high surrogate; UTF-16 needs four bytes, so a high surrogate at the end of
    // the input is Incomplete and can be completed by later input.
    if (!units.pairs) return kIllegal;
    if (n < 4) return kIncomplete;
    const char32_t second = unit(p + 2);
    if (second < 0xDC00 || second > 0xDFFF) return kIllegal;
    return {Step::Char, 4, {static_cast<char16_t>(first), static_cast<char16_t>(second)}, 2};
  }

  // Checks row and cell are 0x21..0x7E, then converts the Shift_JIS pair with codePage, which
  // iconv_open sets to 932 for both Japanese kinds.
  Step jis0208(unsigned char j1, unsigned char j2) const {
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return kIllegal;
    char sjis[2];
    JisToSjis(j1, j2, sjis);
    return convert(sjis, 2);
  }

  // An escape only changes mode and consumes three bytes; an ESC cut short is Incomplete and any
  // other escape Illegal.
  Step iso2022Step(const unsigned char* p, std::size_t n) {
    if (p[0] == 0x1B) {
      // ESC ( B, ESC ( J, ESC ( I, ESC $ @, ESC $ B: anything else starts no character.
      if (n < 2) return kIncomplete;
      if (p[1] != '(' && p[1] != '$') return kIllegal;
      if (n < 3) return kIncomplete;
      Mode next;
      if (p[1] == '(' && p[2] == 'B') next = Mode::Ascii;
      else if (p[1] == '(' && p[2] == 'J') next = Mode::Roman;
      else if (p[1] == '(' && p[2] == 'I') next = Mode::Katakana;
      else if (p[1] == '$' && (p[2] == '@' || p[2] == 'B')) next = Mode::Jis0208;
      else return kIllegal;
      mode = next;
      return Shift(3);
    }
    // Bytes from 0x80 up are never valid in this 7-bit charset.
    if (p[0] >= 0x80) return kIllegal;
    if (p[0] < 0x21 || p[0] == 0x7F) return Char(1, p[0]);  // controls and space in every mode
    switch (mode) {
      case Mode::Ascii: return Char(1, p[0]);
      // Roman mode differs from ASCII only at 0x5C (U+00A5) and 0x7E (U+203E).
      case Mode::Roman: return Char(1, p[0] == 0x5C ? u'\u00A5' : p[0] == 0x7E ? u'\u203E' : p[0]);
      case Mode::Katakana:
        // Maps 0x21..0x5F in order onto U+FF61..U+FF9F: 0x21 gives U+FF61, 0x5F gives U+FF9F;
        // higher bytes are illegal.
        return p[0] <= 0x5F ? Char(1, static_cast<char16_t>(0xFF61 + (p[0] - 0x21))) : kIllegal;
      case Mode::Jis0208:
        // Two bytes per character; since mode persists, a character split across calls after an
        // escape is read once both bytes are there.
        if (n < 2) return kIncomplete;
        return jis0208(p[0], p[1]);
    }
    return kIllegal;
  }

  // Each byte of a two-byte character minus 0x80 is a JIS row or cell. Example: 0xB0 0xA1 becomes
  // row 0x30, cell 0x21, then the Shift_JIS pair 0x88 0x9F.
  Step eucJpStep(const unsigned char* p, std::size_t n) const {
    if (p[0] < 0x80) return Char(1, p[0]);
    if (p[0] == 0x8E) {  // half-width katakana
      if (n < 2) return kIncomplete;
      // 0x8E then 0xA1..0xDF maps onto U+FF61..U+FF9F and uses both bytes.
      return p[1] >= 0xA1 && p[1] <= 0xDF ? Char(2, static_cast<char16_t>(0xFF61 + (p[1] - 0xA1))) : kIllegal;
    }
    // Every lead from 0x80 to 0xA0 other than 0x8E is illegal here, and so is 0xFF.
    if (p[0] < 0xA1 || p[0] == 0xFF) return kIllegal;  // JIS X 0212 (0x8F) has no reader here
    if (n < 2) return kIncomplete;
    if (p[1] < 0xA1 || p[1] == 0xFF) return kIllegal;
    Step s = jis0208(static_cast<unsigned char>(p[0] - 0x80), static_cast<unsigned char>(p[1] - 0x80));
    return s;
  }
};

// Only a target of utf-16le, in any case, is accepted; the source is matched case-insensitively
// against kNames and the first match wins. The caller owns the returned object until iconv_close.
iconv_t iconv_open(const char* to, const char* from) {
  if (!to || !from || !kelvaro::ascii::EqualNoCase(to, "utf-16le")) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  for (const Name& n : kNames) {
    if (!kelvaro::ascii::EqualNoCase(from, n.name)) continue;
    auto* cd = new KelvaroIconv;
    cd->kind = n.kind;
    cd->codePage = n.codePage;
    cd->units = n.units;
    // A code page that is not installed or whose info cannot be read ends the search, and the call
    // fails with EINVAL.
    if (n.kind == Kind::CodePage && (!::IsValidCodePage(n.codePage) || !::GetCPInfo(n.codePage, &cd->info))) {
      delete cd;
      break;
    }
    // Their decoders hand Shift_JIS pairs to convert, which reads codePage; info stays empty,
    // which they never consult.
    if (n.kind == Kind::Iso2022Jp || n.kind == Kind::EucJp) cd->codePage = 932;
    return cd;
  }
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(-1);
}

// Converts one step at a time and moves the pointers only after a whole step is written, so on any
// failure *in is at that character and *out just after the last one written. Returns 0 when all
// input is consumed.
std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
  // A null in only resets the ISO-2022-JP mode; out is not touched.
  if (!in || !*in) {
    cd->mode = KelvaroIconv::Mode::Ascii;  // nothing to write: UTF-16 output has no shift state
    return 0;
  }
  while (*inLeft > 0) {
    const Step s = cd->step(reinterpret_cast<const unsigned char*>(*in), *inLeft);
    if (s.result != Step::Char) {
      errno = s.result == Step::Incomplete ? EINVAL : EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    // A surrogate pair needs four bytes; a shift needs none, so it succeeds even with *outLeft at
    // 0.
    const std::size_t need = static_cast<std::size_t>(s.count) * 2;
    // E2BIG comes before any byte of the character is written, so a retry with more room resumes
    // at the same character.
    if (*outLeft < need) {
      errno = E2BIG;
      return static_cast<std::size_t>(-1);
    }
    for (int i = 0; i < s.count; ++i) {
      (*out)[2 * i] = static_cast<char>(s.units[i] & 0xFF);
      (*out)[2 * i + 1] = static_cast<char>(s.units[i] >> 8);
    }
    *out += need;
    *outLeft -= need;
    *in += s.used;
    *inLeft -= s.used;
  }
  return 0;
}

int iconv_close(iconv_t cd) {
  delete cd;
  return 0;
}
