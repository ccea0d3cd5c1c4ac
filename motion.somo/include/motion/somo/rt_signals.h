#pragma once
// The store of the hundred signals. A signal is a pair of 8-bit counters,
// an input counter that the command side moves and an output counter that
// the system-function side moves; it is set while they differ. Both
// counters of a signal live in one atomic word that both sides change by
// compare-and-swap, so two sets at the same moment never cancel out; the
// two real-time memories "signals_in" and "signals_out" mirror the words
// for the data layer, written inside the same access.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace comm::datalayer {
class IDataLayerFactory;
class IProvider;
class IMemoryOwner;
class Variant;
}  // namespace comm::datalayer

namespace motion::somo {

inline constexpr const char* somoBaseNodeUri = "motion/state/functions/somo";
inline const std::string signalsNodeUri = std::string(somoBaseNodeUri) + "/signals/";
inline const std::string rtDataNodeUri = std::string(somoBaseNodeUri) + "/rt-data/";
inline constexpr std::uint32_t NR_OF_SIGNALS = 100;

// The shared counter words: low byte input counter, high byte output counter.
class SignalWords {
 public:
  static SignalWords& get();
  void clear();
  std::uint16_t load(std::uint32_t id) const { return m_words[id].load(std::memory_order_acquire); }
  // Command-side operations; return the new word.
  std::uint16_t setIn(std::uint32_t id, bool& bothSides);
  std::uint16_t resetIn(std::uint32_t id);
  // isSet before; a set signal is reset when resetIfSet.
  bool queryIn(std::uint32_t id, bool resetIfSet, std::uint16_t& word);
  // System-function-side operations.
  std::uint16_t setOut(std::uint32_t id, bool& bothSides);
  std::uint16_t resetOut(std::uint32_t id);
  static std::uint8_t in(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
  static std::uint8_t out(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
  // Test access: put a signal into a given counter pair.
  void put(std::uint32_t id, std::uint8_t in, std::uint8_t out);

 private:
  std::array<std::atomic<std::uint16_t>, NR_OF_SIGNALS> m_words{};
};

// The memory map of both memories: signal_00 to signal_99, one byte each.
comm::datalayer::Variant createMemMap();

namespace rt_data {

class RtSignals {
 public:
  static RtSignals& getInstance();
  virtual ~RtSignals();

  bool initialize(comm::datalayer::IDataLayerFactory& factory);
  void terminate();
  std::uint32_t getNrOfSignals() const { return NR_OF_SIGNALS; }
  bool isValidId(std::uint32_t id) const { return id < NR_OF_SIGNALS; }
  bool getOutCounter(std::uint32_t id, std::uint8_t& counter);
  bool set(std::uint32_t id);
  bool reset(std::uint32_t id);
  bool get(std::uint32_t id, bool& isSet, bool resetIfSet);

 private:
  RtSignals() = default;
  enum class Op { SET, RESET, GET };
  bool apply(std::uint32_t id, Op op, bool* isSet, bool resetIfSet);

  std::atomic<comm::datalayer::IDataLayerFactory*> m_factory{nullptr};
  comm::datalayer::IProvider* m_provider = nullptr;
  std::shared_ptr<comm::datalayer::IMemoryOwner> m_in;
  std::shared_ptr<comm::datalayer::IMemoryOwner> m_out;
  // Published once both memories are ready; the cycle reads only this.
  std::atomic<bool> m_ready{false};
  // Calls inside the memories; terminate waits for them to leave.
  std::atomic<int> m_inside{0};
};

}  // namespace rt_data
}  // namespace motion::somo
