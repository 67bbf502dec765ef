#include <gtest/gtest.h>

#include "net/Cookies.h"

namespace kelvaro::net {
namespace {

struct Jar {
  std::int64_t now = 1700000000;
  CookieJar jar{[this] { return now; }};
};

TEST(CookieTest, HostOnlyAndDomainCookies) {
  Jar j;
  j.jar.store("a=1", "www.example.com", "/");
  j.jar.store("b=2; Domain=.Example.com", "www.example.com", "/");
  j.jar.store("c=3; Domain=other.com", "www.example.com", "/");      // not this host's domain
  j.jar.store("d=4; Domain=com", "www.example.com", "/");            // a public suffix
  EXPECT_EQ(j.jar.header("www.example.com", "/"), "a=1; b=2");
  EXPECT_EQ(j.jar.header("sub.www.example.com", "/"), "b=2");
  EXPECT_EQ(j.jar.header("example.com", "/"), "b=2");
  EXPECT_EQ(j.jar.header("badexample.com", "/"), "");
  EXPECT_EQ(j.jar.header("other.com", "/"), "");
}

TEST(CookieTest, IpHostsMatchOnlyThemselves) {
  Jar j;
  j.jar.store("a=1; Domain=0.0.1", "127.0.0.1", "/");
  j.jar.store("b=2", "127.0.0.1", "/");
  EXPECT_EQ(j.jar.header("127.0.0.1", "/"), "b=2");
}

TEST(CookieTest, Paths) {
  Jar j;
  j.jar.store("root=1; Path=/", "h", "/x");
  j.jar.store("deep=2; Path=/a/b", "h", "/");
  j.jar.store("dflt=3", "h", "/a/b/page");   // default path /a/b
  j.jar.store("rel=4; Path=rel", "h", "/q/r");  // not absolute: default path /q
  EXPECT_EQ(j.jar.header("h", "/a/b/c"), "deep=2; dflt=3; root=1");
  EXPECT_EQ(j.jar.header("h", "/a/b"), "deep=2; dflt=3; root=1");
  EXPECT_EQ(j.jar.header("h", "/a/bc"), "root=1");
  EXPECT_EQ(j.jar.header("h", "/q/x"), "rel=4; root=1");
}

TEST(CookieTest, ExpiryByMaxAgeAndExpires) {
  Jar j;
  j.jar.store("session=1", "h", "/");
  j.jar.store("short=2; Max-Age=10", "h", "/");
  j.jar.store("dated=3; Expires=Wed, 15 Nov 2023 22:14:00 GMT", "h", "/");  // 1700086440
  j.jar.store("both=4; Max-Age=100000000; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "h", "/");
  j.jar.store("past=5; Expires=Sun, 06 Nov 1994 08:49:37 GMT", "h", "/");
  EXPECT_EQ(j.jar.header("h", "/"), "session=1; short=2; dated=3; both=4");
  j.now += 11;
  EXPECT_EQ(j.jar.header("h", "/"), "session=1; dated=3; both=4");
  j.now = 1700086440;
  EXPECT_EQ(j.jar.header("h", "/"), "session=1; both=4");
  j.jar.store("session=x; Max-Age=0", "h", "/");
  j.jar.store("both=x; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Max-Age=-1", "h", "/");
  EXPECT_EQ(j.jar.header("h", "/"), "");
}

TEST(CookieTest, ReplacesSameNameDomainPathKeepingOrder) {
  Jar j;
  j.jar.store("a=1", "h", "/");
  j.jar.store("b=2", "h", "/");
  j.jar.store("a=3", "h", "/");
  EXPECT_EQ(j.jar.header("h", "/"), "a=3; b=2");
  EXPECT_EQ(j.jar.size(), 2u);
}

TEST(CookieTest, SecureIsNeverSentAndJunkIsIgnored) {
  Jar j;
  j.jar.store("s=1; Secure", "h", "/");
  j.jar.store("novalue", "h", "/");
  j.jar.store("=empty", "h", "/");
  j.jar.store("ctl=a\x01" "b", "h", "/");
  j.jar.store(" spaced = v ; HttpOnly", "h", "/");
  EXPECT_EQ(j.jar.header("h", "/"), "spaced=v");
}

TEST(CookieTest, Cookie2ListsAndStoreBound) {
  Jar j;
  j.jar.storeCookie2("a=\"x,y\"; Version=1, b=2; Version=1", "h", "/");
  EXPECT_EQ(j.jar.header("h", "/"), "a=\"x,y\"; b=2");
  for (int i = 0; i < 1000; ++i) j.jar.store(std::string(1, 'n').append(std::to_string(i)).append("=v"), "h", "/");
  EXPECT_LE(j.jar.size(), 300u);
  j.jar.store("big=" + std::string(5000, 'v'), "h", "/");
  EXPECT_EQ(j.jar.header("h", "/").find("big="), std::string::npos);
}

TEST(CookieTest, ParsesDates) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"06 nov 2069 8:49:37", 3150953377},
  };
  for (const auto& [text, want] : cases) {
    std::int64_t t = 0;
    EXPECT_TRUE(CookieJar::ParseDate(text, t)) << text;
    EXPECT_EQ(t, want) << text;
  }
  std::int64_t t;
  EXPECT_FALSE(CookieJar::ParseDate("31 Feb 2020 00:00:00", t));
  EXPECT_FALSE(CookieJar::ParseDate("tomorrow", t));
}

}  // namespace
}  // namespace kelvaro::net
