#pragma once
// Test double of the motion kernel behind the record's C functions: the
// global states "Configuration", "Booting", "Running", "Error", a boot counter
// handed to setBootCtr, axes with power and standstill flags, and call
// counters. A boot ends after a few polls of the state: in "Configuration"
// when the configuration was reset before, else in "Running".

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/dia/dia.h"

namespace movtest {

class KernelDouble {
 public:
  struct Axis {
    bool power = false;
    bool standstill = true;
  };

  KernelDouble();
  ~KernelDouble();

  // Writes entries 0 to 16, the reset function and the boot counter.
  void install();
  // What the kernel does at stop: all 26 entries and the pending table null.
  void uninstall();

  void setState(const char* state);
  std::string state() const;
  void addAxis(const std::string& name, bool power = false, bool standstill = true);
  void setAxis(const std::string& name, bool power, bool standstill);

  // Polls of GetMotionState a boot takes.
  std::atomic<int> bootPolls{3};
  std::atomic<bool> refuseRequests{false};
  std::atomic<bool> failTrigger{false};
  std::atomic<bool> failCycleTime{false};

  std::atomic<int> stateReads{0};
  std::atomic<int> determineStateCalls{0};
  std::atomic<int> valueGenerationCalls{0};
  std::atomic<int> highPrioCalls{0};
  std::atomic<int> resetConfigCalls{0};
  std::atomic<int> emergencyStops{0};
  std::atomic<int> setErrorLevelCalls{0};
  std::atomic<int> setErrorLevelByNameCalls{0};
  std::atomic<int> resetAllCalls{0};
  std::atomic<int> resetObjCalls{0};
  std::atomic<int> bootCount{0};

  std::vector<std::string> requests() const;
  std::vector<int> componentStates() const;
  double lastCycleTime() const;
  motion::core::ErrLevel lastErrorLevel() const;
  motion::core::ObjectType lastErrorType() const;
  std::string lastObjectName() const;
  motion::core::dia::CmdSourceInfo lastSource() const;
  uint32_t bootCounter() const;
  motion::core::dia::Dia& systemDia() { return m_systemDia; }

  // The C functions.
  static motion::core::MotionResult triggerExecution(void* handle);
  static motion::core::MotionResult setCycleTime(void* handle, double seconds);
  static const char* getMotionState(void* handle);
  static motion::core::MotionResult requestMotionState(void* handle, const char* state);
  static motion::core::MotionResult setObjErrorLevel(void* handle, motion::core::ObjectType type,
                                                     motion::core::ErrLevel level);
  static motion::core::MotionResult setObjErrorLevelByName(void* handle, const char* name,
                                                           motion::core::ErrLevel level);
  static motion::core::MotionResult resetAllObjWithError(void* handle, const motion::core::dia::CmdSourceInfo& source);
  static motion::core::dia::IDia* getDiagObj(void* handle, const char* name);
  static bool motionObjectExists(void* handle, const char* name);
  static bool allMotionObjectsStopped(void* handle);
  static bool allAxesHaveNoPower(void* handle);
  static motion::core::MotionResult triggerHighPrioPreparation(void* handle);
  static motion::core::MotionResult setMotionComponentState(void* handle, motion::core::MotionComponentState state);
  static motion::core::MotionResult triggerDetermineState(void* handle);
  static motion::core::MotionResult triggerValueGeneration(void* handle);
  static motion::core::MotionResult resetObjWithError(void* handle, const char* name,
                                                      const motion::core::dia::CmdSourceInfo& source);

 private:
  static KernelDouble& self(void* handle) { return *static_cast<KernelDouble*>(handle); }

  mutable std::mutex m_mutex;
  const char* m_state;
  const char* m_bootTarget = nullptr;
  int m_pollsLeft = 0;
  bool m_resetPending = false;
  uint32_t m_bootCounter = 1;
  std::map<std::string, Axis> m_axes;
  std::vector<std::string> m_requests;
  std::vector<int> m_componentStates;
  double m_cycleTime = 0.0;
  motion::core::ErrLevel m_lastLevel = motion::core::ErrLevel::UNDEFINED;
  motion::core::ObjectType m_lastType = motion::core::ObjectType::Undefined;
  std::string m_lastName;
  motion::core::dia::CmdSourceInfo m_lastSource;
  motion::core::dia::Dia m_systemDia;
};

}  // namespace movtest
