#pragma once
// Jogs an axis that stands still in one direction: by an increment
// ("JogRel") or up to its position limit ("JogAbs"). The target is taken
// once at the start from the interpolated position, the direction and the
// position limits; the job library's interpolation and operation-mode jobs
// run the motion. Non-buffered only.

#include <atomic>
#include <mutex>
#include <vector>

#include "motion/core/cmd/axs/axs_cmd_position.h"

namespace motion::core::cmd::axs {

struct AxsCmdJogDataT {
  double increment = 0.0;
  double direction = 0.0;  // sign only; below 1e-10 in magnitude means none
  DynamicLimitsT limits;
};

using AxsCmdJogDatum = job::JobNamedType<AxsCmdJogDataT, AxsCmdJogData___t>;
using CmdAxisDirectionDatum = job::JobNamedType<double, CmdAxisDirection___t>;

class AxsCmdJog : public AxsCmd {
 public:
  explicit AxsCmdJog(AxsCmdType type);
  ~AxsCmdJog() override;

  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult isAllowed() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override;

  bool readyForExecution() const;
  CmdResult postExecute() { return STS_OK; }
  CmdResult determineCmdDistance();
  CmdResult calcTargetPos(AxsCmdType type, double min, double max, double start, double increment, double direction,
                          double& target);


 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  struct Staged {
    AxsCmdJogDataT params;
    DynamicLimitsT limits;
    CmdSourceCopy source;
  };
  [[gnu::visibility("hidden")]] void takeOverStaged();
  [[gnu::visibility("hidden")]] void reportLimitReached();

  job::JobNamedType<AxsCmdJogDataT, AxsCmdJogData___t> m_params;
  CmdAxisDirectionDatum m_direction;
  CmdAxisPositionDatum m_increment;
  DynamicLimitsDatum m_limits;
  TargetIpoDistanceDatum m_distance;
  CmdAxisPositionDatum m_target;
  TargetAxisOperationModeDatum m_opMode;
  const IpoAxsPosDatum* m_ipoPos = nullptr;
  const IpoAxsVelDatum* m_ipoVel = nullptr;
  const IpoAxsAccDatum* m_ipoAcc = nullptr;
  const IpoAxsJrkDatum* m_ipoJrk = nullptr;
  std::vector<IAmCreatable*> m_ownJobObjects;

  std::mutex m_stageMutex;
  Staged m_staged;
  std::atomic<bool> m_hasStaged{false};
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdJogDataT);
