/*
 * Turns a named tool data set or group into one length vector and one rotation, and carries such a
 * record into a job. calcToolLengthsData only fills the caller's record; setParameter must then
 * store it before createJobs can pass it on. The chaining and refusals come from the shared
 * coord_sets helpers, with the tool data lookups plugged in as lambdas.
 */
#include "motion/core/cmd/opt/cmd_opt_tool_lengths.h"

#include "cmd_opt_coord_sets.h"
#include "cmd_opt_job.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/opt/cmd_opt_tool_lengths";
constexpr const char* JOB_TYPE = "motion::core::job::JobObjToolLengths";

void traceErr(const char* function, std::uint32_t line, const char* text) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, function, line, "%s", text);
}
}  // namespace

CmdResult CmdOptionToolLengths::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  // Once is refused; the other kinds of call are left to the base class.
  if (perm == CmdOptPermType::Once) {
    return ERR_OPTION;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

CmdResult CmdOptionToolLengths::setParameter(const IContainer* data, IObjFactory&, const IObj&, dia::IDia&) {
  if (data == nullptr || data->getID() != OptTLCDatum::getMyID()) {
    traceErr(__func__, __LINE__, "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  const OptionTLCT& record = static_cast<const OptTLCDatum*>(data)->get();
  // Values from the system configuration: NaN or infinite lengths and
  // rotations are refused.
  if (!coord_sets::allFinite(record.orientation) || !coord_sets::allFinite(record.lengths)) {
    return ERR_INVALID_PARAMS;
  }
  m_active.set(record);
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionToolLengths::createJobs(IObjFactory* factory) const {
  return builtin_opt::jobsOf(builtin_opt::createJobObj(factory, JOB_TYPE, &m_active));
}

MotionResult CmdOptionToolLengths::calcToolLengthsData(const dia::CmdSourceInfo& source, const char* name,
                                                       IObjKin* kin, OptTLCDatum& record) {
  cfg::IToolData* tools = motion::commands::ExtDepMgr::getInstance().getToolData();
  OptionTLCT& out = record.getRef();
  // calcChain sets the command source itself, but is not reached here, so it is set by hand to let
  // the refusal name the calling command.
  if (tools == nullptr) {
    if (dia::IDia* dia = coord_sets::kinDia(kin)) dia->setCmdSourceInfo(source.type, source.name, source.number);
    return coord_sets::refuseSet(coord_sets::kinDia(kin), TRACE_FILE, "Set or group not configured: %s",
                                 name != nullptr ? name : "");
  }
  Eigen::Vector3d t;
  Eigen::Quaterniond p;
  // Each set counts in the frame of the one before. Lengths (0, 0, 100) with 90 degrees about Y,
  // followed by (0, 0, 50) without rotation, give (50, 0, 100), as the second Z points along the
  // first X.
  const MotionResult r = coord_sets::calcChain<cfg::ToolDataSet>(
      TRACE_FILE, source, name, kin,
      [tools](const std::string& n, cfg::ToolDataSet& s) { return tools->getToolDataSet(n, s); },
      [tools](const std::string& n, std::vector<std::string>& sets) { return tools->getToolDataGroup(n, sets); },
      [](const cfg::ToolDataSet&, bool) {}, convertSetToQuaternions, t, p);
  // A refusal has already sent its diagnosis if the kinematic has one; the record is still
  // untouched.
  if (r != coord_sets::KERNEL_OK) {
    return r;
  }
  out.lengths = t;
  out.orientation = p;
  // In the example above the rotation stays 90 degrees about Y, giving ORI_1D_Y; an identity
  // rotation gives NO_ORI.
  out.oriCap = determineRotCapabilities(p);
  return coord_sets::KERNEL_OK;
}

void CmdOptionToolLengths::convertSetToQuaternions(const cfg::ToolDataSet& set, Eigen::Vector3d& translation,
                                                   Eigen::Quaterniond& rotation) {
  coord_sets::convertSetToQuaternions(set, translation, rotation);
}

OriCap CmdOptionToolLengths::determineRotCapabilities(const Eigen::Quaterniond& rotation) {
  return coord_sets::determineRotCapabilities(rotation);
}

}  // namespace motion::core::cmd

extern "C" {
motion::core::MotionResult generateTlcData(const motion::core::dia::CmdSourceInfo& source, const char* name,
                                           motion::core::IObjKin* kin, motion::core::cmd::OptTLCDatum& record) {
  return motion::core::cmd::CmdOptionToolLengths::calcToolLengthsData(source, name, kin, record);
}
}
