/*
 * Implements the command that ends once a signal is found reset, together with its job. The record
 * travels from onMarshall through onSetCmdValues into the command, is published by
 * onRegisterJobListsInputs and is bound by the job in registerInputs. From then on execute looks
 * at the signal without changing it.
 */
#include <cstdio>

#include "cmdWaitForSignalReset_generated.h"
#include "wait_for_signal/wait_common.h"

namespace motion::somo::cmd {

using namespace core::cmd;

// The name has to stay equal to the one unregisterCmd passes on, which both object types share.
template <core::ObjectType OT>
const std::vector<std::string>& CmdWaitForSignalReset<OT>::getJobNames() const {
  static const std::vector<std::string> names{"ext_job_obj_wait_for_signal_reset"};
  return names;
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignalReset<OT>::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&,
                                                    core::IObj*, bool) {
  // A container of another type is refused here, before it could replace the values the command
  // already has.
  const auto* c = core::containerCast<WaitForSignalResetJobPars>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "CmdWaitForSignalResetPars::safeCast(cmdValues) failed");
    return ERR_WRONG_DATA_ID;
  }
  m_cmdValues.set(c->get());
  return STS_OK;
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignalReset<OT>::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // Hands over the address of the member, so the command has to stay alive while a job reads the
  // record.
  const core::MotionResult r = handler.registerPublish(WaitForSignalResetJobPars::getMyID(), cmdDataSection(),
                                                       "onRegisterJobListsInputs", &m_cmdValues);
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("CmdWaitForSignalResetPars::registerPublish() failed: %d", static_cast<int>(r));
    return ERR_INVALID_PARAMS;
  }
  return STS_OK;
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignalReset<OT>::registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath) {
  return wait_detail::registerWait<OT, CmdWaitForSignalReset, JobObjWaitForSignalReset>(
      ext, bfbsPath + "cmdWaitForSignalReset.bfbs", "Wait for a signal is reset");
}
template <core::ObjectType OT>
CmdResult CmdWaitForSignalReset<OT>::unregisterCmd(const core::IMotionExt& ext) {
  return wait_detail::unregisterWait<CmdWaitForSignalReset>(ext, "ext_job_obj_wait_for_signal_reset");
}
template <core::ObjectType OT>
CmdResult CmdWaitForSignalReset<OT>::onCreate(core::IObjFactory&, bool buffered, CmdGeneric<OT>*& out,
                                              std::string& error) {
  return wait_detail::create<OT, CmdWaitForSignalReset>(buffered, out, error);
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignalReset<OT>::onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                                bool& buffered) {
  CmdResult r = STS_OK;
  const std::uint8_t* bytes = wait_detail::flatbufferBytes(value, r);
  if (bytes == nullptr) return r;
  // The bytes are verified over their full size first, because the accessors below follow the
  // offsets in them without checking.
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyCmdWaitForSignalResetParsBuffer(verifier)) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    return ERR_PARAM_ERR_ID;
  }
  const auto* t = fbs::GetCmdWaitForSignalResetPars(bytes);
  // The id is signed in the table and unsigned in the record: -1 becomes 4294967295, which lies
  // outside the store's range. The caller receives the record and has to free it.
  out = new (std::nothrow) WaitForSignalResetJobPars(WaitForSignalResetJobParsT{static_cast<std::uint32_t>(t->signalId())});
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  buffered = true;
  return STS_OK;
}

template class CmdWaitForSignalReset<core::ObjectType::Axis>;
template class CmdWaitForSignalReset<core::ObjectType::Kinematics>;

core::MotionResult JobObjWaitForSignalReset::addJobsToJoblist(core::job::IJobList* list,
                                                              core::job::JobListTypes type) {
  return wait_detail::addToList([this] { return execute(); }, getID(), list, type);
}
core::MotionResult JobObjWaitForSignalReset::registerInputs(core::job::IJobDataHandler* handler) {
  return wait_detail::bindRead(handler, m_read);
}
std::string JobObjWaitForSignalReset::getJobString() const {
  // May be asked before registerInputs has bound a record, so the text must not depend on one.
  if (m_read == nullptr) return "No inputs registered";
  char text[64];
  std::snprintf(text, sizeof(text), "waitForSignalReset(signalId=%d)", static_cast<int>(m_read->get().signalId));
  return text;
}
core::job::JobResult JobObjWaitForSignalReset::execute() {
  if (m_read == nullptr) {
    SOMO_TRACE_ERR("%s", "No job data!");
    return JOB_ERR_OWN;
  }
  bool isSet = false;
  // The last argument switches autoReset off. Clearing the signal while looking at it would bring
  // about the very reset this job waits for. A failed read keeps the command pending.
  if (!m_signals.get(m_read->get().signalId, isSet, false)) return JOB_PENDING;
  // The reverse of the wait for a set signal. A signal that is not set when the job first reads it
  // ends the command in that same cycle.
  return isSet ? JOB_PENDING : JOB_CMD_FINISHED;
}

}  // namespace motion::somo::cmd
