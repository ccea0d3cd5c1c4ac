/*
 * Turns an asynchronous axis interpolation, in which axes may stop at different times, into line
 * segments in PCS for the safe zone. getPCSPosition samples the interpolator at one time and
 * transforms the axis positions from ACS to PCS through the command. calcAdditionalSafeZoneLines
 * uses it around intermediate axis stops, then adds a detour through the constant-velocity finish
 * positions. Segments are appended to the caller's vector, so a failure part way leaves the
 * earlier ones in it.
 */
#include "motion/core/ipo/ipo_kin_async_safe_area.h"

#include <cmath>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/job_result.h"

namespace motion::core::ipo {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/ipo/ipo_kin_async_safe_area";

void reportTrafo(cmd::kin::IKinCmd* cmd, dia::IDia* dia, MotionResult r, const char* function, std::uint32_t line) {
  if (dia == nullptr) {
    return;
  }
  dia::CmdSourceInfoInternal source{};
  cmd::ICmd* c = cmd != nullptr ? cmd->toICmd() : nullptr;
  const cmd::ICmdFrame* frame = c != nullptr ? c->getFrame() : nullptr;
  if (frame != nullptr) {
    source = frame->getSourceInfo();
  }
  dia->setNewDiag(0x090F201Eu, r == job::JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu, source, TRACE_FILE,
                  function, line, "%s", "");
}
}  // namespace

MotionResult IpoKinAsyncSafeArea::getPCSPosition(cmd::kin::IKinCmd* cmd, IIpoKinAsync& ipo, double t,
                                                 cmd::KinPose& out, dia::IDia* dia) {
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  const MotionResult e = ipo.execute(t, &way, &vel, &acc, &jrk);
  if (isMotionFailure(e)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "getPCSPosition", __LINE__,
                        "Execution call failed with 0x0%x; time=%f", e, t);
    return job::JOB_E_IPO;
  }
  if (cmd == nullptr) {
    return job::JOB_E_NULL;
  }
  cmd::KinPose acs;
  // updatePos takes no time argument: it relies on the execute call above having moved the
  // interpolator to t.
  ipo.updatePos(acs.addAxes);
  const MotionResult r = cmd->runFwdTrafoJobList(acs, out, cmd::CoordSys::ACS, cmd::CoordSys::PCS);
  if (isMotionFailure(r)) {
    reportTrafo(cmd, dia, r, "getPCSPosition", __LINE__);
  }
  return r;
}

MotionResult IpoKinAsyncSafeArea::calcAdditionalSafeZoneLines(cmd::kin::IKinCmd* cmd, const cmd::KinPose& start,
                                                              const cmd::KinPose& end, IIpoKinAsync& ipo,
                                                              std::vector<cmd::SafeZoneLineT>& lines, dia::IDia* dia) {
  const double total = ipo.getTotalTime();
  for (const double tk : ipo.getAxsFinishTimes()) {
    // Stops within 0.01 of the start or of the total time add no corner. With total = 2.0, a stop
    // at 1.995 is skipped and one at 0.8 is used, sampled at 0.6 and 0.8. The negated comparisons
    // also skip a NaN time.
    if (!(tk > 0.01) || !(std::fabs(tk - total) > 0.01)) {
      continue;
    }
    cmd::KinPose mid;
    cmd::KinPose at;
    MotionResult r = getPCSPosition(cmd, ipo, 0.75 * tk, mid, dia);
    if (isMotionSuccess(r)) {
      r = getPCSPosition(cmd, ipo, tk, at, dia);
    }
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calcAdditionalSafeZoneLines", __LINE__,
                          "Can't calculate mid positions");
      return r;
    }
    lines.push_back({start, mid});
    lines.push_back({mid, at});
    lines.push_back({at, end});
  }
  const std::vector<cmd::KinPose> constVel = ipo.getAxsFinishPositionsConstVel();
  // The last position is left out, so three entries give detours for 0 and 1. Writing k + 1 <
  // size() avoids the unsigned wrap of size() - 1 on an empty vector.
  for (std::size_t k = 0; k + 1 < constVel.size(); ++k) {
    if (cmd == nullptr) {
      return job::JOB_E_NULL;
    }
    cmd::KinPose q;
    const MotionResult r = cmd->runFwdTrafoJobList(constVel[k], q, cmd::CoordSys::ACS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      reportTrafo(cmd, dia, r, "calcAdditionalSafeZoneLines", __LINE__);
      return r;
    }
    lines.push_back({start, q});
    lines.push_back({q, end});
  }
  return job::JOB_OK;
}

}  // namespace motion::core::ipo
