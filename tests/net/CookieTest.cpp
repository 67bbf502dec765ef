// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/Cookies.h"
#include "net/PublicSuffix.h"

namespace kelvaro::net {
namespace {

// A store on a clock the test moves.
template <class Base>
class WithJar : public Base {
 protected:
  // The jar's clock in seconds; the lambda reads this field when the jar asks for the time, so
  // assigning or adding to it moves time for the jar.
  std::int64_t now = 1700000000;
  CookieJar jar{[this] { return now; }};
};
using CookieTest = WithJar<testing::Test>;

// Names each parameterised row by its name field, so rows show up by name in test output.
template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
  return info.param.name;
}
// Failures name the row rather than dumping its bytes.
template <class Row>
  requires requires(const Row& row) { row.name; }
// The constraint limits this overload to row types that have a name member.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

// Which hosts a cookie with the given Domain attribute, set by host, is sent to.
struct DomainRow {
  const char* name;
  const char* host;        // the host that sets the cookie
  const char* attributes;  // after "c=1"
  std::vector<std::string> sentTo, notSentTo;
};

class CookieDomainTest : public WithJar<testing::TestWithParam<DomainRow>> {};

// Stores one cookie with the row's attributes from the row's host at path "/", then asks for the
// header on each listed host.
TEST_P(CookieDomainTest, SendsToMatchingHostsOnly) {
  const DomainRow& row = GetParam();
  jar.store(std::string("c=1") + row.attributes, row.host, "/");
  for (const auto& host : row.sentTo) EXPECT_EQ(jar.header(host, "/"), "c=1") << host;
  for (const auto& host : row.notSentTo) EXPECT_EQ(jar.header(host, "/"), "") << host;
}

// The Domain attribute ignores a leading dot and letter case and must be the host or a parent at a
// dot boundary. A public suffix is refused, trailing dot or not, unless it equals the host, when
// the cookie goes to that host alone. An IP address matches only itself.
INSTANTIATE_TEST_SUITE_P(
    Domains, CookieDomainTest,
    testing::Values(
        DomainRow{"HostOnly", "www.example.com", "", {"www.example.com"}, {"sub.www.example.com", "example.com"}},
        DomainRow{"ParentDomain", "www.example.com", "; Domain=.Example.com",
                  {"www.example.com", "sub.www.example.com", "example.com"}, {"badexample.com"}},
        DomainRow{"DomainIsTheHost", "www.example.com", "; Domain=www.example.com",
                  {"www.example.com", "sub.www.example.com"}, {"example.com"}},
        DomainRow{"OtherSite", "www.example.com", "; Domain=other.com", {}, {"www.example.com", "other.com"}},
        DomainRow{"SuffixCom", "www.example.com", "; Domain=com", {}, {"www.example.com", "other.com"}},
        DomainRow{"SuffixCoUk", "www.example.co.uk", "; Domain=co.uk", {}, {"www.example.co.uk", "other.co.uk"}},
        DomainRow{"SuffixGithubIo", "kelvaro.github.io", "; Domain=github.io", {},
                  {"kelvaro.github.io", "other.github.io"}},
        DomainRow{"SuffixWithTrailingDot", "www.example.com.", "; Domain=com.", {},
                  {"www.example.com.", "other.com."}},
        DomainRow{"TwoLabelSuffixWithTrailingDot", "www.example.co.uk.", "; Domain=co.uk.", {},
                  {"www.example.co.uk.", "other.co.uk."}},
        DomainRow{"RegistrableUnderCoUk", "www.example.co.uk", "; Domain=example.co.uk",
                  {"www.example.co.uk", "example.co.uk", "shop.example.co.uk"}, {"other.co.uk"}},
        DomainRow{"SuffixThatIsTheHost", "github.io", "; Domain=github.io", {"github.io"}, {"kelvaro.github.io"}},
        DomainRow{"SingleLabelHost", "h", "; Domain=h", {"h"}, {"x.h"}},
        DomainRow{"IpHostItself", "127.0.0.1", "; Domain=127.0.0.1", {"127.0.0.1"}, {"0.127.0.0.1"}},
        DomainRow{"IpHostPart", "127.0.0.1", "; Domain=0.0.1", {}, {"127.0.0.1", "0.0.1"}}),
    RowName<DomainRow>);

// The list's matching: wildcards, exceptions, the default rule, labels in ASCII form.
struct SuffixRow {
  const char* name;
  const char* domain;
  bool isPublic;
};

class PublicSuffixRulesTest : public testing::TestWithParam<SuffixRow> {
 protected:
  // A small list in the rule syntax: plain names, "*." wildcards, "!" exceptions and one non-ASCII
  // name.
  const PublicSuffixRules rules{"com", "uk", "co.uk", "jp", "*.kawasaki.jp", "!city.kawasaki.jp",
                                "*.ck", "!www.ck", "cn", "公司.cn"};
};

TEST_P(PublicSuffixRulesTest, Matches) { EXPECT_EQ(rules.isPublicSuffix(GetParam().domain), GetParam().isPublic); }

// An unlisted top label is public by the default rule. A wildcard makes names one label below it
// public, and its own name too. An exception and the names below it are registrable. A name's
// ASCII form matches its listed non-ASCII rule; a broken ASCII form matches nothing.
INSTANTIATE_TEST_SUITE_P(Rules, PublicSuffixRulesTest,
                         testing::Values(SuffixRow{"Listed", "com", true},
                                         SuffixRow{"ListedTwoLabels", "co.uk", true},
                                         SuffixRow{"Registrable", "example.co.uk", false},
                                         SuffixRow{"Subdomain", "www.example.co.uk", false},
                                         SuffixRow{"UnlistedTopLabel", "zzz", true},
                                         SuffixRow{"UnderUnlistedTopLabel", "example.zzz", false},
                                         SuffixRow{"UnderWildcard", "shop.kawasaki.jp", true},
                                         SuffixRow{"WildcardsOwnName", "kawasaki.jp", true},
                                         SuffixRow{"Exception", "city.kawasaki.jp", false},
                                         SuffixRow{"BelowException", "www.city.kawasaki.jp", false},
                                         SuffixRow{"TopLevelWildcard", "any.ck", true},
                                         SuffixRow{"TopLevelException", "www.ck", false},
                                         SuffixRow{"AsciiFormOfListedName", "xn--55qx5d.cn", true},
                                         SuffixRow{"AsciiFormRegistrable", "shop.xn--55qx5d.cn", false},
                                         SuffixRow{"BrokenAsciiForm", "xn--9999999999a.cn", false}),
                         RowName<SuffixRow>);

TEST_F(CookieTest, Paths) {
  jar.store("root=1; Path=/", "h", "/x");
  jar.store("deep=2; Path=/a/b", "h", "/");
  jar.store("dflt=3", "h", "/a/b/page");   // default path /a/b
  jar.store("rel=4; Path=rel", "h", "/q/r");  // not absolute: default path /q
  // Longer cookie paths come first; cookies with equal paths keep the order they were stored in.
  EXPECT_EQ(jar.header("h", "/a/b/c"), "deep=2; dflt=3; root=1");
  EXPECT_EQ(jar.header("h", "/a/b"), "deep=2; dflt=3; root=1");
  // A cookie path must end at a slash boundary of the request path, so "/a/b" covers "/a/b" and
  // "/a/b/c" but not "/a/bc".
  EXPECT_EQ(jar.header("h", "/a/bc"), "root=1");
  EXPECT_EQ(jar.header("h", "/q/x"), "rel=4; root=1");
}

TEST_F(CookieTest, ExpiryByMaxAgeAndExpires) {
  jar.store("session=1", "h", "/");
  jar.store("short=2; Max-Age=10", "h", "/");
  jar.store("dated=3; Expires=Wed, 15 Nov 2023 22:14:00 GMT", "h", "/");  // 1700086440
  // Max-Age wins over an Expires in the past, so this cookie lives on.
  jar.store("both=4; Max-Age=100000000; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "h", "/");
  // Already expired when stored, so it is never sent.
  jar.store("past=5; Expires=Sun, 06 Nov 1994 08:49:37 GMT", "h", "/");
  EXPECT_EQ(jar.header("h", "/"), "session=1; short=2; dated=3; both=4");
  // Eleven seconds later the 10-second cookie is over.
  now += 11;
  EXPECT_EQ(jar.header("h", "/"), "session=1; dated=3; both=4");
  // At exactly its expiry second the dated cookie is no longer sent.
  now = 1700086440;
  EXPECT_EQ(jar.header("h", "/"), "session=1; both=4");
  // Max-Age zero removes the stored cookie with the same name, domain and path; below, -1 does the
  // same and again outweighs Expires.
  jar.store("session=x; Max-Age=0", "h", "/");
  jar.store("both=x; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Max-Age=-1", "h", "/");
  EXPECT_EQ(jar.header("h", "/"), "");
}

// A Max-Age value: whether the cookie is sent at once, and still 11 seconds later.
struct MaxAgeRow {
  const char* name;
  const char* value;
  bool sentNow, sentLater;
};

class CookieMaxAgeTest : public WithJar<testing::TestWithParam<MaxAgeRow>> {};

// The store happens at 1700000000 and the second look at 1700000011.
TEST_P(CookieMaxAgeTest, LimitsTheCookiesLife) {
  jar.store(std::string("c=1; Max-Age=") + GetParam().value, "h", "/");
  EXPECT_EQ(jar.header("h", "/"), GetParam().sentNow ? "c=1" : "");
  now += 11;
  EXPECT_EQ(jar.header("h", "/"), GetParam().sentLater ? "c=1" : "");
}

// A value too large for any number still gives a cookie that lasts. A value that is not a plain
// signed number, such as a lone minus, a plus sign or a word, is ignored, leaving a session
// cookie.
INSTANTIATE_TEST_SUITE_P(MaxAge, CookieMaxAgeTest,
                         testing::Values(MaxAgeRow{"TenSeconds", "10", true, false},
                                         MaxAgeRow{"Zero", "0", false, false},
                                         MaxAgeRow{"Negative", "-5", false, false},
                                         MaxAgeRow{"BeyondAnyNumber", "99999999999999999999999", true, true},
                                         MaxAgeRow{"LoneMinusIsIgnored", "-", true, true},
                                         MaxAgeRow{"PlusIsIgnored", "+5", true, true},
                                         MaxAgeRow{"WordIsIgnored", "ten", true, true}),
                         RowName<MaxAgeRow>);

TEST_F(CookieTest, ReplacesSameNameDomainPathKeepingOrder) {
  jar.store("a=1", "h", "/");
  jar.store("b=2", "h", "/");
  jar.store("a=3", "h", "/");
  // The replacement keeps the place of the cookie it replaced, so a stays ahead of b.
  EXPECT_EQ(jar.header("h", "/"), "a=3; b=2");
  // The count shows no duplicate was kept.
  EXPECT_EQ(jar.size(), 2u);
}

TEST_F(CookieTest, SecureIsNeverSentAndJunkIsIgnored) {
  // A Secure cookie is never sent.
  jar.store("s=1; Secure", "h", "/");
  // A pair without "=", an empty name and a control character in the value are all rejected.
  jar.store("novalue", "h", "/");
  jar.store("=empty", "h", "/");
  jar.store("ctl=a\x01" "b", "h", "/");
  // Blanks around name and value are trimmed, and HttpOnly does not stop the cookie.
  jar.store(" spaced = v ; HttpOnly", "h", "/");
  EXPECT_EQ(jar.header("h", "/"), "spaced=v");
}

TEST_F(CookieTest, Cookie2ListsAndStoreBound) {
  // One Set-Cookie2 value carries several cookies separated by commas; a comma inside a quoted
  // value does not split, and the quotes stay in the value.
  jar.storeCookie2("a=\"x,y\"; Version=1, b=2; Version=1", "h", "/");
  EXPECT_EQ(jar.header("h", "/"), "a=\"x,y\"; b=2");
  // After 1000 distinct names the jar holds at most 300.
  for (int i = 0; i < 1000; ++i) jar.store(std::string(1, 'n').append(std::to_string(i)).append("=v"), "h", "/");
  EXPECT_LE(jar.size(), 300u);
  // A cookie of this size is never sent back.
  jar.store("big=" + std::string(5000, 'v'), "h", "/");
  EXPECT_EQ(jar.header("h", "/").find("big="), std::string::npos);
}

// Set-Cookie2 attribute values may be quoted strings; the cookie's own value stays as sent.
struct Cookie2Row {
  const char* name;
  const char* setCookie2;
  const char* host;
  const char* fromPath;
  const char* askHost;
  const char* askPath;
  const char* want;
};

class Cookie2AttributeTest : public WithJar<testing::TestWithParam<Cookie2Row>> {};

TEST_P(Cookie2AttributeTest, UnquotesAttributeValues) {
  const Cookie2Row& row = GetParam();
  jar.storeCookie2(row.setCookie2, row.host, row.fromPath);
  EXPECT_EQ(jar.header(row.askHost, row.askPath), row.want);
}

// Quoted Path, Domain and Max-Age are unquoted before use: "/a" keeps the cookie from "/", the
// quoted leading-dot domain reaches a sibling host, and a quoted zero removes the cookie at once.
INSTANTIATE_TEST_SUITE_P(
    Cookie2, Cookie2AttributeTest,
    testing::Values(
        Cookie2Row{"QuotedRootPath", "a=1; Version=\"1\"; Path=\"/\"", "h", "/x/y", "h", "/", "a=1"},
        Cookie2Row{"QuotedPathLimits", "a=1; Version=\"1\"; Path=\"/a\"", "h", "/", "h", "/", ""},
        Cookie2Row{"QuotedDomain", "a=1; Version=\"1\"; Domain=\".example.com\"", "www.example.com", "/",
                   "shop.example.com", "/", "a=1"},
        Cookie2Row{"QuotedMaxAgeZero", "a=1; Version=\"1\"; Max-Age=\"0\"", "h", "/", "h", "/", ""},
        Cookie2Row{"QuotedValueStaysQuoted", "a=\"v\"; Version=\"1\"; Path=\"/\"", "h", "/x/y", "h", "/",
                   "a=\"v\""}),
    RowName<Cookie2Row>);

// A cookie date and the second it names, or nothing when it is no date.
struct DateRow {
  const char* name;
  const char* text;
  std::optional<std::int64_t> seconds;
};

class CookieDateTest : public testing::TestWithParam<DateRow> {};

TEST_P(CookieDateTest, Parses) {
  // Written only on success; the assertion stops the test before it is compared otherwise.
  std::int64_t t = 0;
  const bool ok = CookieJar::ParseDate(GetParam().text, t);
  ASSERT_EQ(ok, GetParam().seconds.has_value());
  if (ok) {
    EXPECT_EQ(t, *GetParam().seconds);
  }
}

// The three HTTP date forms name the same second, and a two-digit year below 70 falls in the
// 2000s. The range runs from 1601, negative seconds before 1970, through 9999. Impossible days,
// hour 24 and a three-digit day are refused.
INSTANTIATE_TEST_SUITE_P(
    Dates, CookieDateTest,
    testing::Values(DateRow{"Rfc1123", "Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
                    DateRow{"Rfc850", "Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
                    DateRow{"Asctime", "Sun Nov  6 08:49:37 1994", 784111777},
                    DateRow{"TwoDigitYearBefore70", "06 nov 2069 8:49:37", 3150953377},
                    DateRow{"LeapDay", "Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
                    DateRow{"LeapDayOfA400thYear", "29 Feb 2000 12:00:00", 951825600},
                    DateRow{"LastSecondOf9999", "31 Dec 9999 23:59:59", 253402300799},
                    DateRow{"EarliestYear", "1 Jan 1601 00:00:00", -11644473600},
                    DateRow{"February31", "31 Feb 2020 00:00:00", std::nullopt},
                    DateRow{"LeapDayOfACommonYear", "29 Feb 2023 00:00:00", std::nullopt},
                    DateRow{"LeapDayOfACentury", "29 Feb 2100 00:00:00", std::nullopt},
                    DateRow{"April31", "31 Apr 2024 00:00:00", std::nullopt},
                    DateRow{"Before1601", "31 Dec 1600 23:59:59", std::nullopt},
                    DateRow{"Hour24", "1 Jan 2024 24:00:00", std::nullopt},
                    DateRow{"ThreeDigitDay", "001 Jan 2024 00:00:00", std::nullopt},
                    DateRow{"Word", "tomorrow", std::nullopt}),
    RowName<DateRow>);

}  // namespace
}  // namespace kelvaro::net
