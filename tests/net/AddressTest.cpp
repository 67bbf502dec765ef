#include <gtest/gtest.h>

#include "net/Address.h"
#include "net/HttpError.h"

namespace kelvaro::net {
namespace {

std::string Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const HttpError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(AddressTest, Parses) {
  struct Case {
    std::string in, host;
    int port;
    std::string target;
  };
  const Case cases[] = {
      {"http://example.com/a?b=c", "example.com", 80, "/a?b=c"},
      {"HTTP://Example.com:8080", "Example.com", 8080, "/"},
      {"http://h//x//y/", "h", 80, "//x//y/"},
      {"http://h?q", "h", 80, "/?q"},
      {"http://user:pw@h:81/p#frag", "h", 81, "/p"},
      {"http://[::1]:90/p", "[::1]", 90, "/p"},
      {"http://h:/p", "h", 80, "/p"},
      {"http://h/a%20b", "h", 80, "/a%20b"},
  };
  for (const auto& c : cases) {
    const Address a = ParseAddress(c.in, std::nullopt);
    EXPECT_EQ(a.host, c.host) << c.in;
    EXPECT_EQ(a.port, c.port) << c.in;
    EXPECT_EQ(a.target, c.target) << c.in;
  }
}

TEST(AddressTest, Refuses) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://h/", "IOHandler value is not valid"},
      {"ftp://h/", "Unknown Protocol"},
      {"/friends/", "Unknown Protocol"},
      {"", "Unknown Protocol"},
      {"http:///x", "The address has no host name."},
      {"http://h:99999/", "The address has an invalid port: \"99999\"."},
      {"http://h:8x/", "The address has an invalid port: \"8x\"."},
  };
  for (const auto& [in, message] : cases) EXPECT_EQ(Failure([&] { ParseAddress(in, std::nullopt); }), message) << in;
}

TEST(AddressTest, WithoutSchemeGoesToTheEarlierHost) {
  const Address earlier = ParseAddress("http://h:81/old", std::nullopt);
  const Address a = ParseAddress("/friends/?x=http://other/", earlier);
  EXPECT_EQ(a.host, "h");
  EXPECT_EQ(a.port, 81);
  EXPECT_EQ(a.target, "/friends/?x=http://other/");
}

TEST(AddressTest, ControlCharactersAreNamed) {
  EXPECT_EQ(Failure([] { CheckNoControl(u"http://h/a\r\nX: y", "The address"); }),
            "The address contains a control character (U+000D) at position 11 and was not requested.");
  EXPECT_EQ(Failure([] { CheckNoControl(u"\x7f", "The redirect address"); }),
            "The redirect address contains a control character (U+007F) at position 1 and was not requested.");
  EXPECT_EQ(Failure([] { CheckNoControl(u"http://h/\t", "The address"); }),
            "The address contains a control character (U+0009) at position 10 and was not requested.");
}

TEST(AddressTest, NonAsciiBecomesQuestionMarks) {
  EXPECT_EQ(AsciiAddress(u"http://h/\u4e2d\u6587/\U0001F600"), "http://h/?" "?/?");
}

TEST(AddressTest, ResolvesLocations) {
  const Address base = ParseAddress("http://h:81/a/b/c?q", std::nullopt);
  const std::pair<std::string, std::string> cases[] = {
      {"/x", "h:81/x"},
      {"x", "h:81/a/b/x"},
      {"../x?y", "h:81/a/x?y"},
      {"./", "h:81/a/b/"},
      {"?z", "h:81/a/b/c?z"},
      {"", "h:81/a/b/c?q"},
      {"//other/p", "other:80/p"},
      {"http://other:82", "other:82/"},
      {"/../../x", "h:81/x"},
      {"/a//b", "h:81/a//b"},
  };
  for (const auto& [ref, want] : cases) {
    const Address a = ResolveLocation(ref, base);
    EXPECT_EQ(a.host + ":" + std::to_string(a.port) + a.target, want) << ref;
  }
  EXPECT_EQ(Failure([&] { ResolveLocation("https://h/", base); }), "IOHandler value is not valid");
}

}  // namespace
}  // namespace kelvaro::net
