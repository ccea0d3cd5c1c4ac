#pragma once
// Cyclic status data of the motion system: after all objects ran, the cycle
// copies the status of every axis into the real-time memory
// "motion/realtime/cyclicStatusData". Without a memory nothing is copied:
// the cycle never writes into a memory that was not created.

#include <atomic>
#include <cstdint>

namespace motion::core {
class ISystem;
namespace cfg::rt {

inline constexpr const char* CYCLIC_STATUS_MEMORY_NAME = "motion/realtime/cyclicStatusData";

class RTCSData {
 public:
  RTCSData() = default;
  virtual ~RTCSData() = default;
  RTCSData(const RTCSData&) = delete;
  RTCSData& operator=(const RTCSData&) = delete;

  // False while no real-time memory can be created; the cycle then copies nothing.
  virtual bool init(ISystem* system);
  virtual void clear();
  // Called by the cycle after all objects ran; lock-free.
  virtual void copyRTCSData();
  // The boot tells the record that a memory could not be set up.
  void setNoMemory() { m_hasMemory.store(false, std::memory_order_release); }
  bool hasMemory() const { return m_hasMemory.load(std::memory_order_acquire); }
  std::uint64_t getCopyCount() const { return m_copies.load(std::memory_order_relaxed); }
  std::uint64_t getCallCount() const { return m_calls.load(std::memory_order_relaxed); }

 protected:
  std::atomic<bool> m_hasMemory{false};
  std::atomic<std::uint64_t> m_copies{0};
  std::atomic<std::uint64_t> m_calls{0};
};

}  // namespace cfg::rt
}  // namespace motion::core
