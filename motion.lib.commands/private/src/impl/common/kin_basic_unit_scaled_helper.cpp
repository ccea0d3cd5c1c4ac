/*
 * Writes a kinematic pose into a plain array of numbers, in SI or in the configured units. The
 * shorter overload finds the active command and calls the longer one, which reads from that
 * command's job data which position and orientation coordinates count. For configured units the
 * pose is first laid out in SI and then scaled in a second step.
 */
#include "motion/core/cmd/kin_basic_unit_scaled_helper.h"

#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/common/kin_basic_unit_scaled_helper";
constexpr MotionResult KERNEL_OK = 0x100000;
constexpr MotionResult KERNEL_E_NO_COMMAND = 0xF0100004;
constexpr MotionResult KERNEL_E_NO_CAPABILITIES = 0xF0100014;

ICmdFrame* activeFrameOf(IObj* obj) { return obj != nullptr ? obj->getActiveCommand() : nullptr; }
}  // namespace

MotionResult KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
    IObjKin& kin, obj_manager::IObjectManager* objects, Values& out, const KinPose& pose, bool withAxes, bool inSI,
    orientation::EulerConvention convention, const orientation::OriHints* hints) {
  // Without an active command there is no job data to read the capabilities from, so the call ends
  // before out is touched.
  ICmdFrame* frame = activeFrameOf(kin.toIObj());
  ICmd* cmd = frame != nullptr ? frame->getCommand() : nullptr;
  if (cmd == nullptr) {
    return KERNEL_E_NO_COMMAND;
  }
  return readFromKinPoseToDoubleArrayUnitScaled(kin, *cmd, objects, out, pose, withAxes, inSI, convention, hints);
}

MotionResult KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
    IObjKin& kin, ICmd& cmd, obj_manager::IObjectManager* objects, Values& out, const KinPose& pose, bool withAxes,
    bool inSI, orientation::EulerConvention convention, const orientation::OriHints* hints) {
  job::IJobDataHandler* handler = cmd.getJobDataHandler();
  if (handler == nullptr) {
    return KERNEL_E_NO_COMMAND;
  }
  const IContainer* c = nullptr;
  PosCap posCap{};
  OriCap oriCap{};
  // The handler fills c, which stays owned by the job data; only the two capabilities are copied
  // out of it.
  const MotionResult r = handler->readWhenAvailable(job::KinCapabilitiesDatum::getMyID(),
                                                    &job::SectionNameList::g_getAbsEndPos, job::SECTION_MATCH_EXACT, c);
  const auto* caps = containerCast<job::KinCapabilitiesDatum>(c);
  if (isMotionFailure(r) || caps == nullptr) {
    // Missing capabilities are fatal only without axes. With axes the call goes on with posCap and
    // oriCap still zero-initialised.
    if (!withAxes) {
      return KERNEL_E_NO_CAPABILITIES;
    }
  } else {
    posCap = caps->get().posCap;
    oriCap = caps->get().oriCap;
  }
  if (inSI) {
    job::KinBasicHelper::readFromKinPoseToDoubleArray(out.data(), pose, withAxes, posCap, oriCap, convention, hints);
  } else {
    readFromKinPoseToDoubleArrayCfgUnitScaled(kin, objects, out, pose, withAxes, posCap, oriCap, convention, hints);
  }
  return KERNEL_OK;
}

void KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayCfgUnitScaled(
    IObjKin& kin, obj_manager::IObjectManager* objects, Values& out, const KinPose& pose, bool withAxes, PosCap posCap,
    OriCap oriCap, orientation::EulerConvention convention, const orientation::OriHints* hints) {
  // The SI values go to an array of their own, so out never holds a mix of SI and scaled numbers.
  Values si{};
  job::KinBasicHelper::readFromKinPoseToDoubleArray(si.data(), pose, withAxes, posCap, oriCap, convention, hints);
  const cfg::IKinCfg* cfg = kin.getKinCfg();
  if (cfg == nullptr || cfg->getKinUnitCfg() == nullptr) {
    return;  // no units to scale into: nothing converted, as a failed conversion
  }
  Unit units[KIN_POS_COORDS];
  // Stays null without axes; units is then neither filled nor read.
  const Unit* given = nullptr;
  if (withAxes) {
    const KinUnitConfig configured = cfg->getKinUnitCfg()->getKinCfg();
    // The kinematic's units come first as a fallback for each place, so an axis that cannot be
    // found still has one.
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) units[i] = configured[i];
    for (const std::string& name : cfg->getKinAxsNames()) {
      const auto meaning = cfg->getKinAxsMeaning(name);
      // The meaning is the index into units, so a missing one, or one at or beyond KIN_POS_COORDS,
      // must be skipped before the write below. The other axes are still handled.
      if (!meaning || *meaning >= KIN_POS_COORDS) {
        DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "Undefined axis meaning for axis %s",
                            name.c_str());
        continue;
      }
      IObj* obj = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
      IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
      const cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
      if (axisCfg != nullptr && axisCfg->getUnitCfg() != nullptr) {
        // The axis's own position unit wins over the kinematic's: an axis with meaning 2 replaces
        // units[2] alone.
        units[*meaning] = axisCfg->getUnitCfg()->getUnit(UnitValueType::POSITION);
      }
    }
    given = units;
  }
  std::string text;
  (void)UnitHelperObject::kinPosFromSI(*cfg, objects, si.data(), out.data(), withAxes, given, text, nullptr);
}

}  // namespace motion::core::cmd
