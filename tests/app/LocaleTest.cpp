// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The cookie store under the user's locale as the window adopts it: the application object
// calls setlocale from the environment when it starts, and under tr_TR.UTF-8 "I" does not
// lower-case to "i". Cookie attribute names in capitals must still count.
#include <gtest/gtest.h>

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <ostream>
#include <string>

#include "net/Cookies.h"

namespace kelvaro::net {
namespace {

constexpr const char* kTurkish = "tr_TR.UTF-8";

// Set before main builds the application object, so that it adopts the locale itself.
const bool kTurkishEnvironment = [] { return setenv("LC_ALL", kTurkish, 1) == 0; }();

bool TurkishInstalled() {
  const locale_t l = newlocale(LC_ALL_MASK, kTurkish, static_cast<locale_t>(0));
  const bool installed = l != static_cast<locale_t>(0);
  if (installed) freelocale(l);
  return installed;
}

struct CapitalsRow {
  const char* name;
  const char* setCookie;  // set by inventory.steamcommunity.com for /inventory/json/753/3
  const char* askHost;
  const char* askPath;
  const char* want;
};

void PrintTo(const CapitalsRow& row, std::ostream* os) { *os << row.name; }

class TurkishLocaleCookieTest : public testing::TestWithParam<CapitalsRow> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kTurkishEnvironment);
    if (!TurkishInstalled()) GTEST_SKIP() << kTurkish << " is not installed (locale-gen)";
    const std::string adopted = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_EQ(adopted.rfind("tr_TR", 0), 0u) << "the application object adopted " << adopted;
  }
  CookieJar jar{[] { return std::int64_t{1700000000}; }};
};

TEST_P(TurkishLocaleCookieTest, HonoursAttributesInCapitals) {
  const CapitalsRow& row = GetParam();
  jar.store(row.setCookie, "inventory.steamcommunity.com", "/inventory/json/753/3");
  EXPECT_EQ(jar.header(row.askHost, row.askPath), row.want);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, TurkishLocaleCookieTest,
    testing::Values(
        CapitalsRow{"Domain", "c=1; DOMAIN=STEAMCOMMUNITY.COM", "steamcommunity.com", "/inventory/json/753/3",
                    "c=1"},
        CapitalsRow{"Expires", "c=1; EXPIRES=SUN, 06 NOV 1994 08:49:37 GMT", "inventory.steamcommunity.com",
                    "/inventory/json/753/3", ""},
        CapitalsRow{"Path", "c=1; PATH=/ID", "inventory.steamcommunity.com", "/ID/76561197960265728", "c=1"},
        CapitalsRow{"MaxAge", "c=1; MAX-AGE=0", "inventory.steamcommunity.com", "/inventory/json/753/3", ""}),
    [](const testing::TestParamInfo<CapitalsRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvaro::net
