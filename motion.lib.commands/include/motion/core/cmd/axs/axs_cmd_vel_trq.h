#pragma once
// Runs an axis at a commanded velocity (in position or velocity operation
// mode, buffered or not) or at a commanded torque over its ramp with the
// velocity limited (non-buffered). Neither finishes by itself: a following
// command, a stop, an abort or the E-stop ends it. The job library's
// velocity and torque interpolation jobs and its operation-mode job run it.

#include <atomic>
#include <mutex>

#include "motion/core/cmd/axs/axs_cmd_position.h"

namespace motion::core::cmd::axs {

struct AxsCmdVelDataT {
  double targetVel = 0.0;
  bool velocityMode = false;
  DynamicLimitsT limits;
};

struct AxsCmdTorqueDataT {
  double targetTorque = 0.0;
  double torqueRamp = 0.0;
  DynamicLimitsT limits;
};

inline constexpr const char* JOB_OBJ_IPO_AXS_VEL = "motion::core::ipo::JobObjIpoAxsVel";
inline constexpr const char* JOB_OBJ_IPO_AXS_TRQ = "motion::core::ipo::JobObjIpoAxsTrq";

using AxsCmdVelDatum = job::JobNamedType<AxsCmdVelDataT, AxsCmdVelData___t>;
using AxsCmdTorqueDatum = job::JobNamedType<AxsCmdTorqueDataT, AxsCmdTorqueData___t>;
using TargetIpoVelocityDatum = job::JobNamedType<double, TargetIpoVelocity___t>;
using TargetIpoTorqueDatum = job::JobNamedType<double, TargetIpoTorque___t>;
using TorqueRampLimitDatum = job::JobNamedType<double, TorqueRampLimit___t>;
using IpoAxsTrqDatum = job::JobNamedType<double, IpoAxsTrq___t>;
using TorqueVelLimitDatum = job::JobNamedType<double, TorqueVelLimit___t>;

class AxsCmdVelocity : public AxsCmd {
 public:
  explicit AxsCmdVelocity(bool buffered);
  ~AxsCmdVelocity() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::VELOCITY; }

  bool checkVelocityLimit(const dia::CmdSourceInfo& source);

 private:
  friend struct AxsCmdTestAccess;  // the tests read the request the cycle took
  struct Staged {
    AxsCmdVelDataT params;
    DynamicLimitsT limits;
    CmdSourceCopy source;
  };
  [[gnu::visibility("hidden")]]
  CmdResult checkRequest(const AxsCmdVelDataT& params, IObj* obj, const dia::CmdSourceInfo& source,
                         DynamicLimitsT& limits);
  [[gnu::visibility("hidden")]] void apply(const AxsCmdVelDataT& params);
  [[gnu::visibility("hidden")]] void takeOverStaged();

  AxsCmdVelDatum m_params;
  TargetIpoVelocityDatum m_targetVel;
  DynamicLimitsDatum m_limits;
  TargetAxisOperationModeDatum m_opMode;
  const IpoAxsPosDatum* m_ipoPos = nullptr;
  const IpoAxsVelDatum* m_ipoVel = nullptr;
  const IpoAxsAccDatum* m_ipoAcc = nullptr;
  const IpoAxsJrkDatum* m_ipoJrk = nullptr;
  std::mutex m_stageMutex;
  Staged m_staged;
  std::atomic<bool> m_hasStaged{false};
  // The request being checked, its axis configuration and diagnosis; set
  // in the caller's thread (under the stage lock for a non-buffered one).
  AxsCmdVelDataT m_checked;
  const cfg::IAxsCfg* m_checkCfg = nullptr;
  dia::IDia* m_checkDia = nullptr;
};

class AxsCmdTorque : public AxsCmd {
 public:
  AxsCmdTorque();
  ~AxsCmdTorque() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::TORQUE; }

  CmdResult checkTorqueWithPosOrNegLimit(double torque);

 private:
  friend struct AxsCmdTestAccess;  // the tests read the request the cycle took
  struct Staged {
    AxsCmdTorqueDataT params;
    DynamicLimitsT limits;
    CmdSourceCopy source;
  };
  [[gnu::visibility("hidden")]] void takeOverStaged();
  [[gnu::visibility("hidden")]] void writeVelLimits();

  AxsCmdTorqueDatum m_params;
  TargetIpoTorqueDatum m_targetTrq;
  TorqueRampLimitDatum m_ramp;
  DynamicLimitsDatum m_limits;
  TargetAxisOperationModeDatum m_opMode;
  const IpoAxsTrqDatum* m_ipoTrq = nullptr;
  const TorqueVelLimitDatum* m_velLimit = nullptr;
  std::mutex m_stageMutex;
  Staged m_staged;
  std::atomic<bool> m_hasStaged{false};
  // The axis configuration, diagnosis and source of the request being
  // checked; set in the caller's thread under the stage lock.
  const cfg::IAxsCfg* m_checkCfg = nullptr;
  dia::IDia* m_checkDia = nullptr;
  const dia::CmdSourceInfo* m_checkSource = nullptr;
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdVelDataT);
MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdTorqueDataT);
