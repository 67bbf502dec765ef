// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "net/Address.h"
#include "net/HttpError.h"
#include "tests/net/Outcome.h"

namespace kelvaro::net {
namespace {

// host:port followed by the target, the whole of where a request goes.
std::string Where(const Address& a) { return a.host + ":" + std::to_string(a.port) + a.target; }

Outcome WhereOf(const std::function<Address()>& parse) {
  return OutcomeOf([&] { return Where(parse()); });
}

// One case: in is the address as UTF-8 bytes and want the expected Outcome. PrintTo shows only the
// name when gtest prints a failing row.
struct Row {
  const char* name;
  std::string in;
  Outcome want;
  friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class AddressParseTest : public ::testing::TestWithParam<Row> {};

// With no earlier address nothing can stand in for a missing scheme, so a bare path such as
// /friends/ fails as kUnknownProtocol, just as the empty address does.
TEST_P(AddressParseTest, WithoutEarlierAddress) {
  EXPECT_EQ(WhereOf([&] { return ParseAddress(GetParam().in, std::nullopt); }), GetParam().want);
}

// An empty port falls back to 80 and leading zeros are dropped, while 0, 99999 and 8x fail with
// the port text as written. https fails with its own kind, apart from other unknown schemes.
INSTANTIATE_TEST_SUITE_P(
    Address, AddressParseTest,
    ::testing::Values(
        Row{"plain", "http://example.com/a?b=c", Gave("example.com:80/a?b=c")},
        Row{"scheme_any_case_and_port", "HTTP://Example.com:8080", Gave("Example.com:8080/")},
        Row{"doubled_slashes_stay", "http://h//x//y/", Gave("h:80//x//y/")},
        Row{"query_without_path", "http://h?q", Gave("h:80/?q")},
        Row{"user_info_and_fragment_dropped", "http://user:pw@h:81/p#frag", Gave("h:81/p")},
        Row{"ipv6", "http://[::1]:90/p", Gave("[::1]:90/p")},
        Row{"empty_port", "http://h:/p", Gave("h:80/p")},
        Row{"port_leading_zeros", "http://h:0081/p", Gave("h:81/p")},
        Row{"percent_kept", "http://h/a%20b", Gave("h:80/a%20b")},
        Row{"https", "https://h/", Failed(Failure::kHttpsNotSupported)},
        Row{"other_scheme", "ftp://h/", Failed(Failure::kUnknownProtocol)},
        Row{"no_earlier_host", "/friends/", Failed(Failure::kUnknownProtocol)},
        Row{"empty", "", Failed(Failure::kUnknownProtocol)},
        Row{"no_host", "http:///x", Failed(Failure::kNoHost)},
        Row{"ipv6_unclosed", "http://[::1/x", Failed(Failure::kMalformedHost)},
        Row{"port_too_big", "http://h:99999/", Failed(Failure::kInvalidPort, {"99999"})},
        Row{"port_not_digits", "http://h:8x/", Failed(Failure::kInvalidPort, {"8x"})},
        Row{"port_zero", "http://h:0/", Failed(Failure::kInvalidPort, {"0"})}),
    RowName{});

// With an earlier address, text before "://" decides: a scheme, a path or query of the
// earlier host, or text where a scheme should stand, which goes nowhere.
class AddressAfterEarlierTest : public ::testing::TestWithParam<Row> {};

TEST_P(AddressAfterEarlierTest, GoesToTheEarlierHostOnlyWithoutAScheme) {
  const Address earlier = ParseAddress("http://h:81/old", std::nullopt);
  const Text text = FromUtf8(GetParam().in);
  EXPECT_EQ(WhereOf([&] { return ParseAddress(TextView(text), earlier); }), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Address, AddressAfterEarlierTest,
    ::testing::Values(
        Row{"path", "/friends/", Gave("h:81/friends/")},
        Row{"empty", "", Gave("h:81/")},
        Row{"scheme_in_query", "/friends/?u=http://x", Gave("h:81/friends/?u=http://x")},
        Row{"scheme_in_query_no_slash", "friends?u=http://x", Gave("h:81/friends?u=http://x")},
        Row{"scheme_in_path", "/go/http://x/", Gave("h:81/go/http://x/")},
        Row{"own_scheme", "http://other:82/p", Gave("other:82/p")},
        Row{"leading_blank", " http://other/p", Failed(Failure::kUnknownProtocol)},
        Row{"trailing_blank_in_scheme", "http ://other/p", Failed(Failure::kUnknownProtocol)},
        Row{"blank_inside_scheme", "ht tp://other/p", Failed(Failure::kUnknownProtocol)},
        Row{"nothing_before", "://other/p", Failed(Failure::kUnknownProtocol)},
        Row{"digit_first", "8http://other/p", Failed(Failure::kUnknownProtocol)},
        Row{"underscore", "my_app://other/p", Failed(Failure::kUnknownProtocol)},
        Row{"non_ascii_first", "\xC3\xA9http://other/p", Failed(Failure::kUnknownProtocol)},
        Row{"fragment_sign", "#http://other/p", Failed(Failure::kUnknownProtocol)}),
    RowName{});

class AddressControlTest : public ::testing::TestWithParam<std::tuple<const char*, Text, const char*, Outcome>> {};

TEST_P(AddressControlTest, FirstControlCharacterIsNamed) {
  const auto& [name, address, what, want] = GetParam();
  EXPECT_EQ(OutcomeOf([&] {
              CheckNoControl(address, what);
              return std::string("requested");
            }),
            want);
}

// A non-ASCII letter, a space and a tilde are not control characters, so the none row passes. DEL
// at U+007F counts as one, as tab and CR do.
INSTANTIATE_TEST_SUITE_P(
    Address, AddressControlTest,
    ::testing::Values(
        std::make_tuple("cr_lf", Text(u"http://h/a\r\nX: y"), "The address",
                        Failed(Failure::kControlCharacter, {"The address", "U+000D", "11"})),
        std::make_tuple("delete", Text(u"\x7f"), "The redirect address",
                        Failed(Failure::kControlCharacter, {"The redirect address", "U+007F", "1"})),
        std::make_tuple("tab", Text(u"http://h/\t"), "The address",
                        Failed(Failure::kControlCharacter, {"The address", "U+0009", "10"})),
        std::make_tuple("none", Text(u"http://h/\u00e9 ~"), "The address", Gave("requested"))),
    [](const auto& info) { return std::string(std::get<0>(info.param)); });

TEST(AddressTest, NonAsciiBecomesQuestionMarks) {
  EXPECT_EQ(AsciiAddress(u"http://h/\u4e2d\u6587/\U0001F600"), "http://h/?" "?/?");
}

class LocationTest : public ::testing::TestWithParam<Row> {};

TEST_P(LocationTest, ResolvesAgainstTheAddressItCameFrom) {
  const Address base = ParseAddress("http://h:81/a/b/c?q", std::nullopt);
  const Text text = FromUtf8(GetParam().in);
  EXPECT_EQ(WhereOf([&] { return ResolveLocation(TextView(text), base); }), GetParam().want);
}

// Dot segments above the root are dropped rather than failing, doubled slashes stay, and the
// network path //other/p takes the default port 80, not the base's 81.
INSTANTIATE_TEST_SUITE_P(
    Address, LocationTest,
    ::testing::Values(
        Row{"absolute_path", "/x", Gave("h:81/x")},
        Row{"relative", "x", Gave("h:81/a/b/x")},
        Row{"dot_dot_with_query", "../x?y", Gave("h:81/a/x?y")},
        Row{"dot", "./", Gave("h:81/a/b/")},
        Row{"query_only", "?z", Gave("h:81/a/b/c?z")},
        Row{"empty", "", Gave("h:81/a/b/c?q")},
        Row{"network_path", "//other/p", Gave("other:80/p")},
        Row{"absolute", "http://other:82", Gave("other:82/")},
        Row{"above_root", "/../../x", Gave("h:81/x")},
        Row{"doubled_slash", "/a//b", Gave("h:81/a//b")},
        Row{"scheme_in_query", "x?u=http://y", Gave("h:81/a/b/x?u=http://y")},
        Row{"https", "https://h/", Failed(Failure::kHttpsNotSupported)},
        Row{"no_scheme_before_mark", "x y://z", Failed(Failure::kUnknownProtocol)}),
    RowName{});

}  // namespace
}  // namespace kelvaro::net
