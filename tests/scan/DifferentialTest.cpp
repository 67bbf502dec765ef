// The scanners against their step-by-step transcription on many made-up documents.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tests/scan/Documents.h"
#include "tests/scan/LiteralScanners.h"

#include <gtest/gtest.h>

#include <random>

namespace kelvaro {
namespace {

using testing::CouponTokens;
using testing::FriendTokens;
using testing::RandomDocument;

struct Shape {
  const char* name;
  int documents;
  int pieces;       // at most this many tokens
  int noiseLength;  // at most this much noise between tokens
};

// Dense documents put markers against each other and at the edges; sparse ones leave room
// for the offsets to land in noise; long ones make many passes over one text.
const Shape kShapes[] = {
    {"Dense", 4000, 12, 6},
    {"Sparse", 3000, 10, 60},
    {"Long", 40, 3000, 40},
};

TEST(Differential, FriendPages) {
  std::mt19937 rng(20240501);
  for (const Shape& shape : kShapes) {
    for (int i = 0; i < shape.documents; ++i) {
      const Text page = RandomDocument(rng, FriendTokens(), shape.pieces, shape.noiseLength);
      ASSERT_EQ(ScanFriends(page), literal::Friends(page)) << shape.name << " document " << i;
    }
  }
}

TEST(Differential, Inventories) {
  std::mt19937 rng(20240502);
  for (const Shape& shape : kShapes) {
    for (int i = 0; i < shape.documents; ++i) {
      const Text document = RandomDocument(rng, CouponTokens(), shape.pieces, shape.noiseLength);
      ASSERT_EQ(ScanCoupons(document), literal::Coupons(document)) << shape.name << " document " << i;
    }
  }
}

// Mostly well-formed records, so that the cells themselves get compared, not only the
// empty ones that loose tokens give.
TEST(Differential, Records) {
  std::mt19937 rng(20240504);
  for (int i = 0; i < 3000; ++i) {
    const int noise = i % 3 == 0 ? 45 : 8;
    const Text page = testing::RandomRecords(rng, testing::FriendRecord(), FriendTokens(), 12, noise);
    ASSERT_EQ(ScanFriends(page), literal::Friends(page)) << "friend page " << i;
    const Text document = testing::RandomRecords(rng, testing::CouponRecord(), CouponTokens(), 12, noise);
    ASSERT_EQ(ScanCoupons(document), literal::Coupons(document)) << "inventory " << i;
  }
}

// Noise alone, with no tokens: code units that share their low byte with marker units and
// lone surrogates must neither match nor hide a marker.
TEST(Differential, NoiseAroundSingleMarkers) {
  std::mt19937 rng(20240503);
  const Text lookalikes = {0x0166, 0x2572, 0xD869, 0x0125, 0xFF6E, 0x0164, 0x0142, 0x0320};
  for (int i = 0; i < 2000; ++i) {
    Text friendPage = testing::Noise(rng, 80) + lookalikes + u"friendBlock persona " + testing::Noise(rng, 80) +
                      u"friendSmallText" + testing::Noise(rng, 80);
    ASSERT_EQ(ScanFriends(friendPage), literal::Friends(friendPage)) << i;
    Text inventory = testing::Noise(rng, 40) + lookalikes + u"% OFF" + testing::Noise(rng, 40) +
                     u"\",\"market_name\"" + testing::Noise(rng, 40);
    ASSERT_EQ(ScanCoupons(inventory), literal::Coupons(inventory)) << i;
  }
}

}  // namespace
}  // namespace kelvaro
