// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text that one thread writes while another reads what is there so far: a page being decoded
// as it arrives, read by a scan that keeps up with it. One text per feed.
//
// The writer owns the storage and publishes how many units are final; a unit once published
// never changes. The storage moves only under Moving(), which waits for a Read to end, so a
// reader never sees it half moved. When the storage goes to another owner, or away, the writer
// calls Handover(); the new owner then ends the feed with Finish (the whole text, where it now
// lies) or Fail (there is none). Meanwhile a reader waits.

#include "text/Text.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace kelvaro {

class TextFeed {
 public:
  enum class State { kGrowing, kFinished, kFailed, kStopped };

  // --- the writer ---
  // Held while the storage moves (its first placing included); Moved gives the new place.
  [[nodiscard]] std::unique_lock<std::shared_mutex> Moving() { return std::unique_lock(move_); }
  void Moved(const std::unique_lock<std::shared_mutex>& moving, const char16_t* data);
  // Units [0, size) are final.
  void Publish(std::size_t size);
  // Before the writer starts: grown() is called on the writer's thread, once, when the text
  // first reaches units code units (so a reader may start only for a large text).
  void OnGrowth(std::size_t units, std::function<void()> grown) {
    growthAt_ = units;
    grown_ = std::move(grown);
  }
  // The writer lets go of the storage: nothing is read from it any more.
  void Handover();

  // --- the owner of the whole text, after the handover ---
  void Finish(TextView whole);
  void Fail();

  // --- the reader ---
  // Waits until at least want units are published, or the feed has ended (finished, failed, or
  // stopped by Stop), then calls read(text so far, state) while the text cannot move, and
  // returns what read returns. A finished feed shows its whole text; a failed or stopped one
  // what was published before, or nothing once handed over.
  template <class Reader>
  auto Read(std::size_t want, Reader&& read) {
    for (;;) {
      wait(want);
      std::shared_lock hold(move_);
      const State state = stopped_.load() && state_.load() == State::kGrowing ? State::kStopped : state_.load();
      if (state == State::kGrowing && handedOver_.load() ) continue;  // let go of since the wait
      return read(TextView(data_, size_.load(std::memory_order_acquire)), state);
    }
  }
  // Ends a waiting or later Read of a feed that has not ended: it sees kStopped.
  void Stop();

 private:
  void wait(std::size_t want);
  void end(State state);
  void wake();

  std::shared_mutex move_;  // held shared while a reader reads, whole while the storage moves
  std::mutex signal_;       // with more_, wakes a waiting reader
  std::condition_variable more_;
  const char16_t* data_ = nullptr;  // written only with move_ held whole
  std::atomic<std::size_t> size_{0};
  std::atomic<State> state_{State::kGrowing};
  std::atomic<bool> handedOver_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<std::size_t> want_{0};
  std::atomic<bool> waiting_{false};  // a reader sleeps: a publish that reaches want_ wakes it
  std::size_t growthAt_ = 0;          // the writer's own, like grown_
  std::function<void()> grown_;
};

}  // namespace kelvaro
