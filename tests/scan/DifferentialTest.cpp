// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The scanners against their rules read step by step, on many made-up pages and inventories.
// Where no three digits stand before a "% OFF", the coupon scanner must also agree with the
// cut exactly as the rules write it: the three-digit mend changes nothing else.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tests/support/LiteralScanners.h"
#include "tests/support/Printers.h"
#include "tests/support/RandomDocuments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace kelvaro {
namespace {

using namespace testsupport;

enum class Kind { FriendPage, Inventory };

struct Shape {
  const char* name;
  Kind kind;
  std::uint32_t seed;
  int documents;
  int pieces;       // at most this many tokens or records
  int noiseLength;  // at most this much noise between them
  bool records;     // mostly well-formed records rather than loose tokens
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// Checks one text; returns whether the three-digit mend made a difference on it.
bool Agrees(Kind kind, const Text& text, int i) {
  if (kind == Kind::FriendPage) {
    EXPECT_EQ(ScanFriends(text), literal::Friends(text)) << "page " << i;
    return false;
  }
  const CouponScan scan = ScanCoupons(text);
  EXPECT_EQ(scan, literal::Coupons(text)) << "inventory " << i;
  const CouponScan unmended = literal::Coupons(text, false);
  if (!literal::HasThreeDigitDiscount(text)) {
    EXPECT_EQ(scan, unmended) << "inventory " << i;
  }
  return !(scan == unmended);
}

class Differential : public ::testing::TestWithParam<Shape> {};

TEST_P(Differential, AgreesWithTheRules) {
  const Shape& shape = GetParam();
  const bool friends = shape.kind == Kind::FriendPage;
  const auto& tokens = friends ? FriendTokens() : CouponTokens();
  std::mt19937 rng(shape.seed);
  int mended = 0;
  for (int i = 0; i < shape.documents && !HasFailure(); ++i) {
    const Text text = shape.records ? RandomRecords(rng, friends ? FriendRecord() : CouponRecord(), tokens,
                                                    shape.pieces, shape.noiseLength)
                                    : RandomDocument(rng, tokens, shape.pieces, shape.noiseLength);
    mended += Agrees(shape.kind, text, i);
  }
  // The inventories must reach the mend, or they would not show that it agrees.
  if (!friends) {
    EXPECT_GT(mended, 0);
  }
}

// Dense texts put markers against each other and at the edges; sparse ones leave room for
// the offsets to land in noise; long ones make many passes over one text; records are
// mostly well-formed, so that the cells themselves get compared, not only empty ones.
INSTANTIATE_TEST_SUITE_P(
    Scanners, Differential,
    ::testing::Values(Shape{"FriendPagesDense", Kind::FriendPage, 20240501, 4000, 12, 6, false},
                      Shape{"FriendPagesSparse", Kind::FriendPage, 20240511, 3000, 10, 60, false},
                      Shape{"FriendPagesLong", Kind::FriendPage, 20240521, 40, 3000, 40, false},
                      Shape{"FriendRecords", Kind::FriendPage, 20240504, 2000, 12, 8, true},
                      Shape{"FriendRecordsSparse", Kind::FriendPage, 20240514, 1000, 12, 45, true},
                      Shape{"InventoriesDense", Kind::Inventory, 20240502, 4000, 12, 6, false},
                      Shape{"InventoriesSparse", Kind::Inventory, 20240512, 3000, 10, 60, false},
                      Shape{"InventoriesLong", Kind::Inventory, 20240522, 40, 3000, 40, false},
                      Shape{"CouponRecords", Kind::Inventory, 20240505, 2000, 12, 8, true},
                      Shape{"CouponRecordsSparse", Kind::Inventory, 20240515, 1000, 12, 45, true}),
    [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

// Noise alone around single markers: code units that share their low byte with marker units
// and lone surrogates must neither match nor hide a marker.
TEST(Differential, NoiseAroundSingleMarkers) {
  std::mt19937 rng(20240503);
  const Text lookalikes = {0x0166, 0x2572, 0xD869, 0x0125, 0xFF6E, 0x0164, 0x0142, 0x0320};
  for (int i = 0; i < 2000 && !HasFailure(); ++i) {
    const Text page = Noise(rng, 80) + lookalikes + u"friendBlock persona " + Noise(rng, 80) +
                      u"friendSmallText" + Noise(rng, 80);
    Agrees(Kind::FriendPage, page, i);
    const Text inventory =
        Noise(rng, 40) + lookalikes + u"% OFF" + Noise(rng, 40) + u"\",\"market_name\"" + Noise(rng, 40);
    Agrees(Kind::Inventory, inventory, i);
  }
}

}  // namespace
}  // namespace kelvaro
