// The kernel's four tables as a test fills them: every slot the tests use
// records its call in the fake behind the handle and answers what the test
// set. Diagnosis objects per object name stand for the kernel's.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/dia/dia.h"
#include "plc/cmp/motion/frame.h"

namespace plc::cmp::motion::test {

struct Call {
  std::string slot;
  std::string name;
  std::string source;
  uint32_t sourceType = 0;
  uint32_t kind = 0;
  double value = 0;
  double value2 = 0;
  std::string text;
  uint32_t number = 0;
  uint8_t flag = 0;
  MovDynamicLimits limits{};
  MovDynamicBreakLimits brake{};
  double targets[16] = {};
  int32_t cos = 0;
  uint64_t id = 0;
  // Options: the duration; pose and circle pairs of the Ex and circle moves.
  int32_t perm = -1;
  double value3 = 0;
  std::vector<MovCmdKinPosePair> poses;
  std::vector<MovCmdCircleDataPair> circle;
};

class FakeKernel {
 public:
  FakeKernel();
  ~FakeKernel();
  // Hands the tables to the frame, or withdraws them.
  void install();
  // Fills or empties the slots the robotics and signals extensions own.
  void setExtensions(bool robotics, bool signals);
  void uninstall();

  MotionCmdIf2T cmd{};
  MotionCmdIf2GeneralT general{};
  MotionCmdIf2AxsT axs{};
  MotionCmdIf2KinT kin{};
  MotionCmdIf2KinOptT kinOpt{};
  MotionDataIfT data{};
  MotionDataIfCmdT dataCmd{};
  MotionDataIfAxsT dataAxs{};
  MotionDataIfKinT dataKin{};
  MotionSysIf2T sys{};
  void* sysDiag[26] = {};

  // What the next slot call answers, and the id it hands out.
  std::atomic<uint32_t> result{0x00100000u};
  std::atomic<uint64_t> nextId{41};
  // Values the readers hand out.
  double values[5] = {1.5, 2.5, 3.5, 4.5, 5.5};
  int32_t state = 2;
  // Runs inside every slot call (to hold a call in progress).
  std::function<void()> during;

  std::vector<Call> calls() const;
  size_t callCount() const;
  Call last() const;
  void record(Call c);

  // The named object's diagnosis object; the name "" is the system's.
  ::motion::core::dia::Dia& dia(const std::string& name);
  bool hasDia(const std::string& name) const;
  std::vector<std::pair<int32_t, int32_t>> errorLevelRequests() const;
  std::atomic<uint32_t> errorLevelResult{0x00100000u};

 private:
  friend struct FakeSlots;
  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::map<std::string, std::unique_ptr<::motion::core::dia::Dia>> m_dias;
  std::vector<std::pair<int32_t, int32_t>> m_errorLevels;
};

}  // namespace plc::cmp::motion::test
