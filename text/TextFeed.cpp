// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/TextFeed.h"

#include <utility>

namespace kelvaro {

void TextFeed::Moved(const std::unique_lock<std::shared_mutex>& /*moving*/, const char16_t* data) { data_ = data; }

void TextFeed::Publish(std::size_t size) {
  size_.store(size);
  if (grown_ && size >= growthAt_) std::exchange(grown_, nullptr)();
  // Seen together with the reader's own order (waiting_, then size_): either it sees the new
  // size, or it is asleep and is woken here.
  if (waiting_.load() && size >= want_.load()) wake();
}

void TextFeed::Handover() {
  if (handedOver_.load()) return;
  {
    const auto moving = Moving();
    handedOver_.store(true);
    data_ = nullptr;
    size_.store(0);
  }
  wake();
}

void TextFeed::Finish(TextView whole) {
  {
    const auto moving = Moving();
    handedOver_.store(true);
    data_ = whole.data();
    size_.store(whole.size());
  }
  end(State::kFinished);
}

void TextFeed::Fail() {
  {
    const auto moving = Moving();
    handedOver_.store(true);
    data_ = nullptr;
    size_.store(0);
  }
  end(State::kFailed);
}

void TextFeed::Stop() {
  stopped_.store(true);
  wake();
}

void TextFeed::end(State state) {
  state_.store(state);
  wake();
}

void TextFeed::wake() {
  const std::lock_guard lock(signal_);
  more_.notify_all();
}

void TextFeed::wait(std::size_t want) {
  std::unique_lock lock(signal_);
  want_.store(want);
  waiting_.store(true);
  more_.wait(lock, [&] {
    return state_.load() != State::kGrowing || stopped_.load() ||
           (!handedOver_.load() && size_.load() >= want);
  });
  waiting_.store(false);
}

}  // namespace kelvaro
