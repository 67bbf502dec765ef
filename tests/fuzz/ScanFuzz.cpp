// Both scanners on any text: they must not crash, and must agree with the step-by-step
// transcription row for row and on the rest.
//
// The first byte picks how the rest of the input becomes text: raw UTF-16 (two bytes a
// code unit, any value), or a token stream where each byte below 0x80 is that character
// and each byte from 0x80 up one of the markers or their pieces, so that the fuzzer reaches
// the interesting arrangements quickly.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tests/scan/Documents.h"
#include "tests/scan/LiteralScanners.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace kelvaro;

Text Decode(const std::uint8_t* data, std::size_t size) {
  Text text;
  if (size == 0) return text;
  const bool raw = (data[0] & 1) == 0;
  ++data;
  --size;
  if (raw) {
    for (std::size_t i = 0; i + 1 < size; i += 2)
      text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return text;
  }
  const auto& friends = testing::FriendTokens();
  const auto& coupons = testing::CouponTokens();
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b < 0x80) {
      text += static_cast<char16_t>(b);
    } else {
      const std::size_t k = (b - 0x80) % (friends.size() + coupons.size());
      text += k < friends.size() ? friends[k] : coupons[k - friends.size()];
    }
  }
  return text;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text = Decode(data, size);

  const FriendScan friends = ScanFriends(text);
  Check(friends == literal::Friends(text));
  const CouponScan coupons = ScanCoupons(text);
  Check(coupons == literal::Coupons(text));

  // The step-wise rest never runs ahead of the rows handed out.
  FriendScanner scanner(text);
  FriendRow row;
  std::size_t rows = 0;
  while (scanner.next(row)) {
    Check(rows < friends.rows.size() && row == friends.rows[rows]);
    ++rows;
  }
  Check(rows == friends.rows.size() && scanner.rest() == friends.rest);
  return 0;
}
