/*
 * Serves one of two joint transformations, chosen by the type number given to the constructor, and
 * stamps that number on the records it handles. Records from a caller are copied, stamped, tested
 * on a job and only then stored. The eternal container is instead refilled from the set names in
 * the kinematic's data at each request.
 */
#include "motion/core/cmd/opt/cmd_opt_mcs.h"

#include <cmath>

#include "cmd_opt_job.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/opt/cmd_opt_mcs";
void traceErr(const char* function, std::uint32_t line, const char* text) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, function, line, "%s", text);
}
}  // namespace

CmdOptionMCS::CmdOptionMCS(std::uint32_t jntTrafoType) : m_jntTrafoType(jntTrafoType) {
  m_active.getRef().jntTrafoType = jntTrafoType;
  m_eternal.getRef().jntTrafoType = jntTrafoType;
  m_eternal.getRef().isFallback = true;
}

CmdResult CmdOptionMCS::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  if (perm == CmdOptPermType::Once) {
    return ERR_OPTION;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

CmdResult CmdOptionMCS::setParameter(const IContainer* data, IObjFactory& factory, const IObj&, dia::IDia& dia) {
  if (data == nullptr || data->getID() != OptMCSDatum::getMyID()) {
    traceErr(__func__, __LINE__, "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  // A copy is needed because the caller's record is const and its jntTrafoType must give way to
  // this option's own before the test job sees it.
  OptMCSDatum temp(static_cast<const OptMCSDatum*>(data)->get());
  temp.getRef().jntTrafoType = m_jntTrafoType;
  for (const auto& [name, value] : temp.get().axisOffsets) {
    if (!std::isfinite(value)) {
      return ERR_INVALID_PARAMS;
    }
  }
  const CmdResult r = builtin_opt::checkWithTestJob(factory, kin::JOB_OBJ_MCS, &temp, dia);
  if (isCmdFailure(r)) {
    return r;
  }
  // Stores the stamped copy, not the caller's record; any earlier return leaves m_active as it
  // was.
  m_active.set(temp.get());
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionMCS::createJobs(IObjFactory* factory) const {
  OptMCSDatum copy(m_active.get());
  copy.getRef().jntTrafoType = m_jntTrafoType;
  return builtin_opt::jobsOf(builtin_opt::createJobObj(factory, kin::JOB_OBJ_MCS, &copy));
}

IContainer* CmdOptionMCS::getEternalContainer(IObj* obj) {
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  data::IKinData* data = kin != nullptr ? kin->getData() : nullptr;
  // Called through the table of virtual operations: this library does not
  // link the kernel that implements the data.
  const data::KinJointTrafoData* names = data != nullptr ? data->getJointTrafoData() : nullptr;
  // Only types 0 and 1 have a set name to read, so type 2 would give null here.
  if (names == nullptr || m_jntTrafoType > 1) {
    return nullptr;
  }
  const std::string set = m_jntTrafoType == 0 ? names->getBaseTrafoMCSsetName() : names->getOriTrafoMCSsetName();
  // An empty name means different things per type: type 0 still returns a container with the empty
  // name, type 1 returns none.
  if (m_jntTrafoType == 1 && set.empty()) {
    return nullptr;
  }
  m_eternal.getRef().mcsSetName = set;
  // The same member is returned each time, so the next call overwrites the name seen through an
  // earlier pointer.
  return &m_eternal;
}

}  // namespace motion::core::cmd
