#pragma once
// Moves one axis to a target: absolute ("PosAbs"), relative to where it is
// ("PosRel") or added to the target before it ("PosAdd"); buffered or
// non-buffered. The interpolation and the operation-mode switch are job
// objects of the job library.

#include <atomic>
#include <mutex>

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/job/job_env.h"

namespace motion::core::cmd::axs {

struct AxsCmdPosDataT {
  double target = 0.0;
  DynamicLimitsT limits;
  CmdPosAbsDir direction = CmdPosAbsDir::SHORTEST_WAY;
};

using AxsCmdPosDatum = job::JobNamedType<AxsCmdPosDataT, AxsCmdPosData___t>;
using TargetIpoDistanceDatum = job::JobNamedType<double, TargetIpoDistance___t>;
// The job library's mode type, whatever this namespace declares before.
using TargetAxisOperationModeDatum =
    job::JobNamedType<::motion::core::MotionAxsOperationMode, TargetAxisOperationMode___t>;
using IpoAxsPosDatum = job::JobNamedType<double, IpoAxsPos___t>;
using IpoAxsVelDatum = job::JobNamedType<double, IpoAxsVel___t>;
using IpoAxsAccDatum = job::JobNamedType<double, IpoAxsAcc___t>;
using IpoAxsJrkDatum = job::JobNamedType<double, IpoAxsJrk___t>;

inline constexpr const char* JOB_OBJ_IPO_AXS = "motion::core::ipo::JobObjIpoAxs";
inline constexpr const char* JOB_OBJ_OP_MODE = "motion::core::opmode::JobObjOpMode";

class AxsCmdPosition : public AxsCmd {
 public:
  AxsCmdPosition(AxsCmdType type, bool buffered);
  ~AxsCmdPosition() override;

  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult preExecute() override;
  CmdResult execute() override;

  bool readyForExecution() const;
  CmdResult determineCmdDistance();
  CmdResult checkCmdAbsPosLimit(double& pos);
  // "PosAbs" on a modulo axis: target and distance by the direction rule.
  CmdResult calcIpoDistanceForPosAbsModuloAxis(double start, double vel, double acc, double moduloValue,
                                               double window, double& target, double& distance) const;

 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  // Values of a request, checked in the caller's thread; the cycle takes
  // them over when the command starts afresh.
  struct Staged {
    AxsCmdPosDataT params;
    DynamicLimitsT limits;
    CmdSourceCopy source;
  };
  [[gnu::visibility("hidden")]] CmdResult checkRequest(const AxsCmdPosDataT& params, IObj* obj, const dia::CmdSourceInfo& source,
                         DynamicLimitsT& limits);
  [[gnu::visibility("hidden")]] void takeOverStaged();

  AxsCmdPosDatum m_params;
  std::int32_t m_axsStateSnapshot = 11;
  CmdAxisPositionDatum m_cmdTarget;
  CmdAxisPositionDatum m_absTarget;
  DynamicLimitsDatum m_limits;
  TargetIpoDistanceDatum m_distance;
  TargetAxisOperationModeDatum m_opMode;
  const IpoAxsPosDatum* m_ipoPos = nullptr;
  const IpoAxsVelDatum* m_ipoVel = nullptr;
  const IpoAxsAccDatum* m_ipoAcc = nullptr;
  const IpoAxsJrkDatum* m_ipoJrk = nullptr;
  std::vector<IAmCreatable*> m_ownJobObjects;
  // Looked up once in init: a cross-cast each cycle costs more than the rest of the step.

  std::mutex m_stageMutex;
  Staged m_staged;
  std::atomic<bool> m_hasStaged{false};
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdPosDataT);
