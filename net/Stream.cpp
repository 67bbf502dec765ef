// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Stream.h"

#include <algorithm>
#include <cstring>

namespace kelvaro::net {

std::size_t MemoryStream::read(char* data, std::size_t size) {
  std::size_t n = std::min(size, input_.size() - at_);
  n = std::min(n, started_ ? piece_ : first_);
  if (n == 0 && at_ < input_.size() && size > 0) n = 1;  // a zero piece still makes progress
  started_ = true;
  std::memcpy(data, input_.data() + at_, n);
  at_ += n;
  return n;
}

}  // namespace kelvaro::net
