#pragma once
// The three workers that move the motion objects forward: the cycle
// (determine-state, value generation, cyclic status copy), the preparation
// of commands in "motion.prepare" and the high-priority preparation of the
// kinematics. With a scheduler its callables drive the cycle; without one
// "motion.execute" and "motion.prioprep" do.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "motion/core/system/cycle_timing.h"
#include "motion/core/motion_result.h"
#include "motion/core/semaphore.h"
#include "motion/core/seq_manager/sequence_manager.h"

namespace motion::core {
class ISystem;
class System;
namespace dia {
class IDia;
}
namespace state {
class IStateMachine;
}

inline constexpr MotionResult KERNEL_OK = 0x100000;
inline constexpr MotionResult KERNEL_NOT_RUNNING = 0x100001;
inline constexpr MotionResult KERNEL_ERR_EXEC_NO_SYSTEM = 0xF0100002;
inline constexpr MotionResult KERNEL_ERR_PREP_NO_SYSTEM = 0xF0100003;
inline constexpr MotionResult KERNEL_ERR_FP_DIVBYZERO = 0xF0100007;
inline constexpr MotionResult KERNEL_ERR_FP_INVALID = 0xF0100008;
inline constexpr MotionResult KERNEL_ERR_FP_OVERFLOW = 0xF0100009;
inline constexpr MotionResult KERNEL_ERR_FP_OTHER = 0xF010000A;
inline constexpr MotionResult KERNEL_ERR_PRIOPREP_NO_SYSTEM = 0xF0100010;

inline constexpr std::uint32_t DIA_MAIN_FP_IN_CYCLE = 0x090F2040;
inline constexpr std::uint32_t DIA_DETAIL_FP_IN_CYCLE = 0x0C560206;

inline constexpr const char* EXEC_TICK_PROVIDER_NAME = "motion/state/diag/exec-tick";

// Pauses of the workers; the defaults are the kernel's. Only the system
// (from its options) and derived test workers give others.
struct WorkerTiming {
  std::chrono::nanoseconds burstPause{std::chrono::milliseconds(2)};
  std::chrono::nanoseconds passPause{std::chrono::milliseconds(1)};
};

template <typename T>
class ICallBack {
 public:
  virtual ~ICallBack() = default;
  void addCallback(std::function<void(T*)> callback) {
    m_mutex.lock();
    m_callbacks.push_back(std::move(callback));
    m_mutex.unlock();
  }

 protected:
  void callAll(T* worker) {
    m_mutex.lock();
    for (auto& callback : m_callbacks) {
      callback(worker);
    }
    m_mutex.unlock();
  }

 private:
  InheritMutex m_mutex;
  std::vector<std::function<void(T*)>> m_callbacks;
};

class IExecute {
 public:
  virtual ~IExecute() = default;
  virtual MotionResult init(ISystem* system, bool noScheduler, unsigned int cycleCount) = 0;
  virtual MotionResult run() = 0;
  virtual MotionResult singleCycle() = 0;
  virtual MotionResult stop() = 0;
  virtual void wakeup() = 0;
  // Execution time of value generation while "Running"; null where the
  // execution object keeps none.
  virtual ITiming* getTiming() { return nullptr; }
  virtual std::uint64_t getSysExecTick() const = 0;
  virtual const seq_manager::CalculationOrder* getExecutionSequence() const = 0;
  virtual void markForResort() = 0;
  virtual MotionResult bootupInit() = 0;
  virtual MotionResult determineState() = 0;
  virtual MotionResult valueGeneration() = 0;
  virtual ITiming* getTimingDetermineState() { return nullptr; }
};

class IPrepare {
 public:
  virtual ~IPrepare() = default;
  virtual MotionResult init(ISystem* system) = 0;
  virtual MotionResult run() = 0;
  virtual MotionResult stop() = 0;
  virtual void wakeup() = 0;
};

class IHighPrioPrepare {
 public:
  virtual ~IHighPrioPrepare() = default;
  virtual MotionResult init(ISystem* system, bool noScheduler) = 0;
  virtual MotionResult run() = 0;
  virtual MotionResult singleCycle() = 0;
  virtual MotionResult stop() = 0;
  virtual void wakeup() = 0;
  // Execution time of the high-priority preparation while "Running"; null
  // where the worker keeps none.
  virtual ITiming* getTiming() { return nullptr; }
  virtual std::uint64_t getSysExecTick() const = 0;
  virtual void triggerGC() = 0;
};

// Reads and clears the processor's exception flags of invalid operation,
// division by zero and overflow; the kernel result of what was raised.
[[gnu::visibility("hidden")]] MotionResult checkFloatingPointFlags();

class Execute : public ICallBack<IExecute>, public IExecute {
 public:
  Execute();
  ~Execute() override;

  MotionResult init(ISystem* system, bool noScheduler, unsigned int cycleCount) override;
  MotionResult run() override;
  MotionResult singleCycle() override;
  MotionResult stop() override;
  void wakeup() override { m_semaphore.post(); }
  std::uint64_t getSysExecTick() const override { return m_tick.load(std::memory_order_relaxed); }
  const seq_manager::CalculationOrder* getExecutionSequence() const override;
  void markForResort() override;
  MotionResult bootupInit() override;
  MotionResult determineState() override;
  MotionResult valueGeneration() override;
  ITiming* getTiming() override { return &m_valueTiming; }
  ITiming* getTimingDetermineState() override { return &m_stateTiming; }

 protected:
  // Not exported: each module that builds a worker with other pauses has
  // its own copy.
  [[gnu::visibility("hidden")]] explicit Execute(WorkerTiming timing) : m_timing(timing) {}

 private:
  friend class System;
  [[gnu::visibility("hidden")]] void loop();
  [[gnu::visibility("hidden")]] bool isRunningState() const;
  [[gnu::visibility("hidden")]] void warnOnEntry(const char* text);
  [[gnu::visibility("hidden")]] MotionResult checkAfterObjects();
  // The system configuration's switch of the time measurement (off by default).
  [[gnu::visibility("hidden")]] bool timeMeasurement() const;

  ISystem* m_system = nullptr;
  state::IStateMachine* m_stateMachine = nullptr;
  dia::IDia* m_dia = nullptr;
  Semaphore m_semaphore;
  std::atomic<bool> m_stopFlag{false};
  bool m_noScheduler = false;
  unsigned int m_cycles = 1;
  WorkerTiming m_timing;
  std::atomic<std::uint64_t> m_tick{0};
  std::atomic<int> m_fpBudget{5};
  std::thread m_thread;
  std::unique_ptr<seq_manager::SequenceMgr> m_sequence;
  CycleTiming m_valueTiming;
  CycleTiming m_stateTiming;
};

class Prepare : public ICallBack<IPrepare>, public IPrepare {
 public:
  Prepare();
  ~Prepare() override;

  MotionResult init(ISystem* system) override;
  MotionResult run() override;
  MotionResult stop() override;
  void wakeup() override { m_semaphore.post(); }

 protected:
  // Not exported: each module that builds a worker with other pauses has
  // its own copy.
  [[gnu::visibility("hidden")]] explicit Prepare(WorkerTiming timing) : m_timing(timing) {}

 private:
  friend class System;
  friend struct WorkerTestAccess;
  [[gnu::visibility("hidden")]] void loop();
  [[gnu::visibility("hidden")]] bool isRunningState() const;

  ISystem* m_system = nullptr;
  std::atomic<bool> m_stopFlag{false};
  Semaphore m_semaphore;
  WorkerTiming m_timing;
  std::thread m_thread;
};

class HighPrioPrepare : public ICallBack<IHighPrioPrepare>, public IHighPrioPrepare {
 public:
  HighPrioPrepare();
  ~HighPrioPrepare() override;

  MotionResult init(ISystem* system, bool noScheduler) override;
  MotionResult run() override;
  MotionResult singleCycle() override;
  MotionResult stop() override;
  void wakeup() override { m_semaphore.post(); }
  std::uint64_t getSysExecTick() const override { return m_tick.load(std::memory_order_relaxed); }
  void triggerGC() override { m_gcRequest.store(1, std::memory_order_release); }
  ITiming* getTiming() override { return &m_prepTiming; }

 protected:
  // Not exported: each module that builds a worker with other pauses has
  // its own copy.
  [[gnu::visibility("hidden")]] explicit HighPrioPrepare(WorkerTiming timing) : m_timing(timing) {}

 private:
  friend class System;
  friend struct WorkerTestAccess;
  [[gnu::visibility("hidden")]] void loop();
  [[gnu::visibility("hidden")]] bool isRunningState() const;

  ISystem* m_system = nullptr;
  state::IStateMachine* m_stateMachine = nullptr;
  dia::IDia* m_dia = nullptr;
  Semaphore m_semaphore;
  std::atomic<bool> m_stopFlag{false};
  bool m_noScheduler = false;
  WorkerTiming m_timing;
  std::atomic<std::uint64_t> m_tick{0};
  std::atomic<std::uint8_t> m_gcRequest{0};
  std::atomic<int> m_fpBudget{5};
  std::thread m_thread;
  CycleTiming m_prepTiming;
};

}  // namespace motion::core
