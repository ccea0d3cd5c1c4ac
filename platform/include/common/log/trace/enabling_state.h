#pragma once
// Which levels of one trace unit are switched on. The trace service writes
// these flags (through its callback, possibly from its own thread) while
// tracing threads read them, so every flag is an atomic byte; copies read and
// write flag by flag.

#include <atomic>

namespace common::log::trace {

struct EnablingState {
  std::atomic<bool> message{false};
  std::atomic<bool> warning{false};
  std::atomic<bool> error{false};

  constexpr EnablingState() = default;
  constexpr EnablingState(bool messageOn, bool warningOn, bool errorOn)
      : message(messageOn), warning(warningOn), error(errorOn) {}
  EnablingState(const EnablingState& other)
      : message(other.message.load(std::memory_order_relaxed)),
        warning(other.warning.load(std::memory_order_relaxed)),
        error(other.error.load(std::memory_order_relaxed)) {}
  EnablingState& operator=(const EnablingState& other) {
    message.store(other.message.load(std::memory_order_relaxed), std::memory_order_relaxed);
    warning.store(other.warning.load(std::memory_order_relaxed), std::memory_order_relaxed);
    error.store(other.error.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
};

static_assert(sizeof(EnablingState) == 3, "three one-byte flags: message, warning, error");

}  // namespace common::log::trace
