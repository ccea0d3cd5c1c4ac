#pragma once
// Counts calls that use a logger loaded from an atomic slot, so that whoever
// swaps the slot can wait until no call still uses the logger it took out,
// and only for those: calls are counted per epoch, a switch moves to the
// next epoch and waits for the calls of the one that ends. One switcher at a
// time.

#include <atomic>
#include <cstdint>
#include <thread>

namespace common::trace {

class CallsInFlight {
 public:
  // Counts the caller in; pass the token to leave(). Load the slot after
  // this returns.
  uint32_t enter() noexcept {
    uint32_t epoch = m_epoch.load();
    m_inFlight[epoch & 1u].fetch_add(1);
    while (m_epoch.load() != epoch) {
      // A switch moved on meanwhile: count under the new epoch.
      m_inFlight[epoch & 1u].fetch_sub(1);
      epoch = m_epoch.load();
      m_inFlight[epoch & 1u].fetch_add(1);
    }
    return epoch;
  }
  void leave(uint32_t token) noexcept { m_inFlight[token & 1u].fetch_sub(1); }

  // Call after the slot was swapped: ends the epoch and waits until every
  // call counted in it has left. Calls of the new epoch load the new value.
  void waitForPrevious() noexcept {
    const uint32_t ending = m_epoch.load();
    m_epoch.store(ending + 1);
    while (m_inFlight[ending & 1u].load() != 0) {
      std::this_thread::yield();
    }
  }

 private:
  std::atomic<uint32_t> m_epoch{0};
  std::atomic<uint32_t> m_inFlight[2] = {0, 0};
};

}  // namespace common::trace
