/*
 * Builds and carries a coordinate frame record. calcPcsData looks up a set or group by name,
 * chains it into one position and orientation and writes these to the caller's record;
 * setParameter takes such a record, and createJobs gives the stored one to the job. The two halves
 * share no state: calcPcsData never touches m_active, so its result takes effect only when passed
 * to setParameter.
 */
#include "motion/core/cmd/opt/cmd_opt_pcs.h"

#include "cmd_opt_coord_sets.h"
#include "cmd_opt_job.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/opt/cmd_opt_pcs";
constexpr const char* JOB_TYPE = "motion::core::job::JobObjPCS";

void traceErr(const char* function, std::uint32_t line, const char* text) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, function, line, "%s", text);
}

// One NaN or infinity in the rotation, position or axis offsets is enough to refuse the record.
bool recordFinite(const OptionPCST& r) {
  if (!coord_sets::allFinite(r.orientation) || !coord_sets::allFinite(r.position)) return false;
  for (double v : r.addAxesOffsets) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}
}  // namespace

CmdOptionPCS::CmdOptionPCS(bool tool) : m_tool(tool) { m_active.getRef().isToolFrame = tool; }

CmdResult CmdOptionPCS::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  if (perm == CmdOptPermType::Once) {
    return ERR_OPTION;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

CmdResult CmdOptionPCS::setParameter(const IContainer* data, IObjFactory&, const IObj&, dia::IDia&) {
  if (data == nullptr || data->getID() != OptPCSDatum::getMyID()) {
    traceErr(__func__, __LINE__, "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  // The cast relies on the ID check above; without it a foreign container would be read as
  // OptionPCST.
  const OptionPCST& record = static_cast<const OptPCSDatum*>(data)->get();
  // Values from the system configuration: NaN or infinite offsets and
  // rotations are refused.
  if (!recordFinite(record)) {
    return ERR_INVALID_PARAMS;
  }
  m_active.set(record);
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionPCS::createJobs(IObjFactory* factory) const {
  return builtin_opt::jobsOf(builtin_opt::createJobObj(factory, JOB_TYPE, &m_active));
}

MotionResult CmdOptionPCS::calcPcsData(const dia::CmdSourceInfo& source, const char* name, IObjKin* kin,
                                       OptPCSDatum& record, bool tool) {
  cfg::IPcs* pcs = motion::commands::ExtDepMgr::getInstance().getPcs();
  OptionPCST& out = record.getRef();
  out.isToolFrame = tool;
  // Without a configuration source calcChain is not reached, so the command source is set here
  // before the refusal, as calcChain would do.
  if (pcs == nullptr) {
    if (dia::IDia* dia = coord_sets::kinDia(kin)) dia->setCmdSourceInfo(source.type, source.name, source.number);
    return coord_sets::refuseSet(coord_sets::kinDia(kin), TRACE_FILE, "Set or group not configured: %s",
                                 name != nullptr ? name : "");
  }
  Eigen::Vector3d t;
  Eigen::Quaterniond p;
  // The name is tried as a group first, so a group hides a set of the same name. The lambdas hold
  // pcs and out only for the length of this call.
  const MotionResult r = coord_sets::calcChain<cfg::PCSSet>(
      TRACE_FILE, source, name, kin, [pcs](const std::string& n, cfg::PCSSet& s) { return pcs->getPCSSet(n, s); },
      [pcs](const std::string& n, std::vector<std::string>& sets) { return pcs->getPCSGroup(n, sets); },
      // A group adds to the offsets the caller gave; a single set gives its own.
      [&out](const cfg::PCSSet& s, bool single) {
        // With 5 in the record, a group of two sets with 1 and 2 gives 8, while a single set with
        // 1 gives 1. Passing the same record again with the group adds once more, giving 11.
        for (int i = 0; i < 10; ++i) {
          out.addAxesOffsets[i] = (single ? 0.0 : out.addAxesOffsets[i]) + s.addOffset[i].value;
        }
      },
      convertSetToQuaternions, t, p);
  // On failure position, orientation and oriCap keep their old values, but isToolFrame is already
  // written.
  if (r != coord_sets::KERNEL_OK) {
    return r;
  }
  out.position = t;
  out.orientation = p;
  // Judged on the chained rotation, not per set: 30 and then 60 degrees about Z make 90 about Z,
  // hence ORI_1D_Z.
  out.oriCap = determineRotCapabilities(p);
  return coord_sets::KERNEL_OK;
}

void CmdOptionPCS::convertSetToQuaternions(const cfg::PCSSet& set, Eigen::Vector3d& translation,
                                           Eigen::Quaterniond& rotation) {
  coord_sets::convertSetToQuaternions(set, translation, rotation);
}

OriCap CmdOptionPCS::determineRotCapabilities(const Eigen::Quaterniond& rotation) {
  return coord_sets::determineRotCapabilities(rotation);
}

}  // namespace motion::core::cmd

extern "C" {
// C linkage keeps the symbol name unmangled; the parameters are still C++ types.
motion::core::MotionResult generatePcsData(const motion::core::dia::CmdSourceInfo& source, const char* name,
                                           motion::core::IObjKin* kin, motion::core::cmd::OptPCSDatum& record,
                                           bool tool) {
  return motion::core::cmd::CmdOptionPCS::calcPcsData(source, name, kin, record, tool);
}
}
