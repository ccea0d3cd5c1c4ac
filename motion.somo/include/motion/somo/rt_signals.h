#pragma once
// The store of the hundred signals. A signal is a pair of 8-bit counters,
// an input counter that the command side moves and an output counter that
// the system-function side moves; it is set while they differ. The two
// real-time memories "signals_in" and "signals_out" hold the counters for
// the data layer.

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
