#pragma once
// Table-driven state machine whose state word changes only by
// compare-and-swap, so command threads, the preparation thread and the cycle
// can drive it without a lock. Entries of -1 are refused transitions; a
// state word or an event outside the table is refused the same way.

#include <atomic>
#include <cstdint>

namespace motion::core::statemachine {

template <typename State, std::uint32_t NStates, typename Event, std::uint32_t NEvents>
class LockfreeSTM {
 public:
  static constexpr std::int32_t REFUSED = -1;

  explicit LockfreeSTM(State initial) : m_state(static_cast<std::int32_t>(initial)) {
    for (auto& row : m_table) {
      for (auto& entry : row) {
        entry = REFUSED;
      }
    }
  }
  virtual ~LockfreeSTM() = default;

 protected:
  // The target of (state, event), REFUSED outside the table.
  std::int32_t lookup(std::int32_t state, std::int32_t event) const {
    if (state < 0 || static_cast<std::uint32_t>(state) >= NStates || event < 0 ||
        static_cast<std::uint32_t>(event) >= NEvents) {
      return REFUSED;
    }
    return m_table[state][event];
  }

  void setEntry(State state, Event event, State target) {
    m_table[static_cast<std::uint32_t>(state)][static_cast<std::uint32_t>(event)] =
        static_cast<std::int32_t>(target);
  }
  void setEntryForAllStates(Event event, State target) {
    for (std::uint32_t s = 0; s < NStates; ++s) {
      m_table[s][static_cast<std::uint32_t>(event)] = static_cast<std::int32_t>(target);
    }
  }

  // Applies the event against the state it was computed from; false when
  // refused. previous receives the state the attempt started from.
  bool applyEvent(Event event, std::int32_t& previous) {
    std::int32_t s = m_state.load(std::memory_order_acquire);
    for (;;) {
      previous = s;
      const std::int32_t t = lookup(s, static_cast<std::int32_t>(event));
      if (t == REFUSED) {
        return false;
      }
      if (m_state.compare_exchange_weak(s, t, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return true;
      }
    }
  }

  std::int32_t loadState() const { return m_state.load(std::memory_order_acquire); }
  std::int32_t exchangeState(std::int32_t state) { return m_state.exchange(state, std::memory_order_acq_rel); }

 private:
  std::int32_t m_table[NStates][NEvents];
  std::atomic<std::int32_t> m_state;
};

}  // namespace motion::core::statemachine
