/*
 * Drives registration and unregistration of the signal, join and switch-on-path commands from one
 * constant table. Commands have one row for axes and one for kinematics, while the two options
 * have a single row each. Registration stops at the first failure, but unregistration walks the
 * whole table whatever the results. Job data types go through a separate function that forwards to
 * one registrar after another.
 */
#include "cmd/signal_cmds.h"

#include "motion/core/job/section_manager.h"
#include "join/cmd_join.h"
#include "motion/somo/debug_trace.h"
#include "switch_on_path/cmd_option_switch_on_path.h"

namespace motion::somo::cmd {

using namespace core::cmd;
using core::ObjectType;

namespace {
using RegFn = CmdResult (*)(const core::IMotionExt&, const std::string&);
using UnregFn = CmdResult (*)(const core::IMotionExt&);
// The name serves the traces only, so it may repeat: "SetSignal" stands in three rows.
struct Entry {
  RegFn reg;
  UnregFn unreg;
  const char* name;
};
// In registration order; unregistered in the same order.
const Entry kCmds[] = {
    {&CmdWaitForSignal<ObjectType::Axis>::registerCmd, &CmdWaitForSignal<ObjectType::Axis>::unregisterCmd,
     "WaitForSignal"},
    {&CmdWaitForSignal<ObjectType::Kinematics>::registerCmd, &CmdWaitForSignal<ObjectType::Kinematics>::unregisterCmd,
     "WaitForSignal"},
    {&CmdWaitForSignalReset<ObjectType::Axis>::registerCmd, &CmdWaitForSignalReset<ObjectType::Axis>::unregisterCmd,
     "WaitForSignalReset"},
    {&CmdWaitForSignalReset<ObjectType::Kinematics>::registerCmd,
     &CmdWaitForSignalReset<ObjectType::Kinematics>::unregisterCmd, "WaitForSignalReset"},
    {&CmdSendSignal<ObjectType::Axis, SignalAction::SET>::registerCmd,
     &CmdSendSignal<ObjectType::Axis, SignalAction::SET>::unregisterCmd, "SetSignal"},
    {&CmdSendSignal<ObjectType::Kinematics, SignalAction::SET>::registerCmd,
     &CmdSendSignal<ObjectType::Kinematics, SignalAction::SET>::unregisterCmd, "SetSignal"},
    {&CmdSendSignal<ObjectType::Axis, SignalAction::RESET>::registerCmd,
     &CmdSendSignal<ObjectType::Axis, SignalAction::RESET>::unregisterCmd, "ResetSignal"},
    {&CmdSendSignal<ObjectType::Kinematics, SignalAction::RESET>::registerCmd,
     &CmdSendSignal<ObjectType::Kinematics, SignalAction::RESET>::unregisterCmd, "ResetSignal"},
    {&CmdOptionSetSignal::registerCmdOption, &CmdOptionSetSignal::unregisterCmdOption, "SetSignal"},
    {&CmdJoin<ObjectType::Axis>::registerCmd, &CmdJoin<ObjectType::Axis>::unregisterCmd, "Join"},
    {&CmdJoin<ObjectType::Kinematics>::registerCmd, &CmdJoin<ObjectType::Kinematics>::unregisterCmd, "Join"},
    {&CmdOptionSwitchOnPath::registerCmdOption, &CmdOptionSwitchOnPath::unregisterCmdOption, "SwitchOnPath"},
};
}  // namespace

void registerSignalDataTypes(core::job::IJobDataIDMgr& mgr) {
  registerJoinDataTypes(mgr);
  registerOptionSetSignalDataTypes(mgr);
  registerSendSignalDataTypes(mgr);
  // The job:: qualifier matters: the unqualified call above reaches the function of the same name
  // in cmd, and both have to run.
  job::registerSendSignalDataTypes(mgr);
  job::registerWaitForSignalDataTypes(mgr);
  job::registerWaitForSignalResetDataTypes(mgr);
  registerOptionSwitchOnPathDataTypes(mgr);
}

CmdResult registerSignalCmds(core::IMotionExt& ext, const std::string& bfbsPath) {
  // The entries before a refused one stay registered until the unregistration.
  for (const Entry& e : kCmds) {
    const CmdResult r = e.reg(ext, bfbsPath);
    // Only a failure ends the loop; another status that differs from STS_OK counts as success and
    // is not passed on to the caller.
    if (isCmdFailure(r)) {
      SOMO_TRACE_ERR("Registration of %s failed", e.name);
      return r;
    }
    SOMO_TRACE_MSG("Registration of %s succeeded", e.name);
  }
  return STS_OK;
}

CmdResult unregisterSignalCmds(core::IMotionExt& ext) {
  CmdResult first = STS_OK;
  for (const Entry& e : kCmds) {
    const CmdResult r = e.unreg(ext);
    if (isCmdFailure(r)) {
      // Keeps the earliest failure only. If the second and fifth rows fail, the code of the second
      // is returned and the rows after each are still unregistered.
      if (!isCmdFailure(first)) first = r;
      continue;
    }
    SOMO_TRACE_MSG("Unregistration of %s succeeded", e.name);
  }
  return first;
}

}  // namespace motion::somo::cmd
