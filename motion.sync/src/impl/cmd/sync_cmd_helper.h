#pragma once
// Checks and helpers every synchronisation command uses while it takes
// over its values. Stateless; each refused value gets one diagnosis.

#include <map>
#include <string>
#include <tuple>

#include "cmd/sync_cmd_params.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/core/job/job_env.h"
#include "motion/sync/calc_step_param.h"

namespace motion::core {
class IObj;
namespace dia {
class IDia;
struct CmdSourceInfo;
}  // namespace dia
}  // namespace motion::core

namespace motion::sync {

using motion::core::cmd::CmdResult;

// The index trace of the cam-in and flex commands; with the angle the flex
// profile's five angle indices follow in a second line. Traced as written
// from `file` and `function`, the caller's own place. Internal to the library.
__attribute__((visibility("hidden"))) void traceDlIndices(const char* what, const cmd::CamInDlParameters& d,
                                                          bool angle, const char* file, const char* function);

class SyncCmdHelper {
 public:
  using Dia = motion::core::dia::IDia;
  using Src = motion::core::dia::CmdSourceInfo;
  using DlMap = std::map<std::string, std::tuple<int, int, Unit>>;
  using ValueMap = std::map<std::string, ParamVariant>;

  static CmdResult checkSyncSource(Dia* dia, const Src& src, cmd::SyncSource v, std::uint32_t main,
                                   std::uint32_t detail);
  static CmdResult checkSyncMode(Dia* dia, const Src& src, cmd::SyncMode v, std::uint32_t main, std::uint32_t detail);
  static CmdResult checkDynSyncDirection(Dia* dia, const Src& src, cmd::DynSyncDirection v, std::uint32_t main,
                                         std::uint32_t detail);
  static CmdResult checkOpModeCapability(Dia* dia, const Src& src, motion::core::IObj* axis, std::uint32_t main,
                                         motion::core::MotionAxsOperationMode mode);
  static CmdResult checkSyncSourceCapability(Dia* dia, const Src& src, motion::core::IObj* master,
                                             std::uint32_t main, cmd::SyncSource source, DataID kind);
  static CmdResult getAxisObjByName(const std::string& name, motion::core::IObj*& out, bool masterResult);
  static CmdResult checkMaster(Dia* dia, const Src& src, const std::string& masterName,
                               const motion::core::IObj* slave, std::uint32_t main);
  static void setParameters(CalcStepParam& handler, const ValueMap& values);
  static void setDlParameters(CalcStepParam& handler, const DlMap& indices);
  static void setDlParameters(CalcStepParam& handler, const ValueMap& values, const DlMap& indices);
};

}  // namespace motion::sync
