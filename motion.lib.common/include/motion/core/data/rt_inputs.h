#pragma once
// Real-time input arrays: one data-layer real-time memory per array, which
// other programs write as users and the motion libraries read each cycle.
// Results are MotionResult values of library 0x19. Sizing and addressing
// happen while booting or shutting down; reads may come from several threads
// at once (the cycle and a dry run), so the owner's access to the memory,
// which admits one reader at a time, is taken under a priority-inheriting
// lock. A bracket (lockDataLayerRTMemory) belongs to the thread that opened
// it: only that thread closes it, and its reads need no lock; other threads
// read the bracket's image under the lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/core/motion_result.h"
#include "motion/core/semaphore.h"

namespace motion::core::data {

inline constexpr MotionResult RT_INPUTS_OK = 0x00190000u;
inline constexpr MotionResult RT_INPUTS_NO_FACTORY = 0xF0190002u;
inline constexpr MotionResult RT_INPUTS_INDEX_OUT_OF_RANGE = 0xF0190003u;
inline constexpr MotionResult RT_INPUTS_DL_FAILED = 0xF0190004u;
inline constexpr MotionResult RT_INPUTS_WRONG_KIND = 0xF0190005u;
inline constexpr MotionResult RT_INPUTS_ALREADY_LOCKED = 0xF0190006u;
inline constexpr MotionResult RT_INPUTS_NOT_LOCKED = 0xF0190007u;

// The memory map gives an array's size in bits, in 32 bits.
inline constexpr uint64_t RT_INPUTS_MAX_ARRAY_BITS = UINT32_MAX;
inline constexpr const char* RT_INPUTS_PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";

class IRTInputs {
 public:
  virtual ~IRTInputs() = default;
  virtual MotionResult updateSize(uint64_t size) = 0;
  virtual uint64_t getArraySize() const = 0;
  virtual MotionResult get(uint64_t index, double& value) = 0;
  virtual MotionResult get(uint64_t index, int64_t& value) = 0;
  virtual MotionResult changeAddress(const std::string& address) = 0;
  virtual MotionResult lockDataLayerRTMemory() = 0;
  virtual MotionResult unlockDataLayerRTMemory() = 0;
};

class RTInputsMgr;

class RTInputs : public IRTInputs {
 public:
  RTInputs(RTInputsMgr& manager, const std::string& address);
  ~RTInputs() override;
  RTInputs(const RTInputs&) = delete;
  RTInputs& operator=(const RTInputs&) = delete;

  MotionResult updateSize(uint64_t size) override;
  uint64_t getArraySize() const override { return m_arraySize; }
  MotionResult get(uint64_t index, double& value) override;
  MotionResult get(uint64_t index, int64_t& value) override;
  MotionResult changeAddress(const std::string& address) override;
  MotionResult lockDataLayerRTMemory() override;
  MotionResult unlockDataLayerRTMemory() override;

  virtual uint64_t getRequiredMemorySingleBytes() const = 0;
  virtual const char* getDLTypeString() const = 0;


 protected:
  MotionResult copyValue(uint64_t index, void* destination);

 private:
  [[gnu::visibility("hidden")]] MotionResult beginAccess(uint8_t*& data);
  [[gnu::visibility("hidden")]] MotionResult lockHeld();
  [[gnu::visibility("hidden")]] void unlockHeld();

  RTInputsMgr& m_manager;
  std::string m_address;
  uint64_t m_arraySize = 0;
  uint64_t m_memorySize = 0;
  uint32_t m_revision = 0;
  std::shared_ptr<comm::datalayer::IMemoryOwner> m_owner;
  // Guards the owner's access and the three fields below.
  InheritMutex m_access;
  bool m_accessFailureReported = false;
  uint8_t* m_lockedData = nullptr;
  // The thread whose bracket is open; read without the lock only to learn
  // whether it is the caller.
  std::atomic<std::thread::id> m_bracketOwner{};
};

class RTInputsDouble : public RTInputs {
 public:
  using RTInputs::RTInputs;
  using RTInputs::get;
  MotionResult get(uint64_t index, double& value) override;
  uint64_t getRequiredMemorySingleBytes() const override { return sizeof(double); }
  const char* getDLTypeString() const override { return "types/datalayer/array-of-float64"; }
};

class RTInputsInt64 : public RTInputs {
 public:
  using RTInputs::RTInputs;
  using RTInputs::get;
  MotionResult get(uint64_t index, int64_t& value) override;
  uint64_t getRequiredMemorySingleBytes() const override { return sizeof(int64_t); }
  const char* getDLTypeString() const override { return "types/datalayer/array-of-int64"; }
};

class IRTInputsMgr {
 public:
  virtual ~IRTInputsMgr() = default;
  virtual MotionResult init(comm::datalayer::IDataLayerFactory* factory) = 0;
  virtual MotionResult deinit() = 0;
  virtual MotionResult createInstanceDouble(std::unique_ptr<IRTInputs>& array, const std::string& address) = 0;
  virtual MotionResult createInstanceInt64(std::unique_ptr<IRTInputs>& array, const std::string& address) = 0;
};

class RTInputsMgr : public IRTInputsMgr {
 public:
  RTInputsMgr() = default;
  ~RTInputsMgr() override;
  RTInputsMgr(const RTInputsMgr&) = delete;
  RTInputsMgr& operator=(const RTInputsMgr&) = delete;

  MotionResult init(comm::datalayer::IDataLayerFactory* factory) override;
  MotionResult deinit() override;
  MotionResult createInstanceDouble(std::unique_ptr<IRTInputs>& array, const std::string& address) override;
  MotionResult createInstanceInt64(std::unique_ptr<IRTInputs>& array, const std::string& address) override;

  MotionResult createDLMemory(std::shared_ptr<comm::datalayer::IMemoryOwner>& owner, const std::string& address,
                              uint64_t size);

 private:
  comm::datalayer::IDataLayerFactory* m_factory = nullptr;
  comm::datalayer::IProvider* m_provider = nullptr;
};

}  // namespace motion::core::data

// A new manager without factory and provider; the caller owns it.
extern "C" motion::core::data::IRTInputsMgr* createRTInputsMgr();
