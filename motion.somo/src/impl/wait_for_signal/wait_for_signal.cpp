/*
 * Implements the command that ends once a signal is set, together with its job. onMarshall turns a
 * client's table into a job record, onSetCmdValues puts it into the command, and
 * onRegisterJobListsInputs publishes it; the job binds that record in registerInputs and polls the
 * signal store in execute.
 */
#include <cstdio>

#include "cmdWaitForSignal_generated.h"
#include "wait_for_signal/wait_common.h"

namespace motion::somo::cmd {

using namespace core::cmd;

// The id is printed as signed, so a client's -1, held here as 4294967295, shows up as -1 again.
CmdResult validateWaitSignalId(std::uint32_t signalId) {
  if (rt_data::RtSignals::getInstance().isValidId(signalId)) return STS_OK;
  SOMO_TRACE_ERR("m_cmdValues.signalId (=%d) is not valid", static_cast<int>(signalId));
  return ERR_INVALID_PARAMS;
}

// The name has to stay equal to the one unregisterCmd passes on, which both object types share.
template <core::ObjectType OT>
const std::vector<std::string>& CmdWaitForSignal<OT>::getJobNames() const {
  static const std::vector<std::string> names{"ext_job_obj_wait_for_signal"};
  return names;
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignal<OT>::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&,
                                               core::IObj*, bool) {
  const auto* c = core::containerCast<WaitForSignalJobPars>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "CmdWaitForSignalPars::safeCast(cmdValues) failed");
    return ERR_WRONG_DATA_ID;
  }
  m_cmdValues.set(c->get());
  return STS_OK;
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignal<OT>::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // The address of the member is handed over, so the command has to stay alive while a job reads
  // the record.
  const core::MotionResult r = handler.registerPublish(WaitForSignalJobPars::getMyID(), cmdDataSection(),
                                                       "onRegisterJobListsInputs", &m_cmdValues);
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("CmdWaitForSignalPars::registerPublish() failed: %d", static_cast<int>(r));
    return ERR_INVALID_PARAMS;
  }
  return STS_OK;
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignal<OT>::registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath) {
  return wait_detail::registerWait<OT, CmdWaitForSignal, JobObjWaitForSignal>(
      ext, bfbsPath + "cmdWaitForSignal.bfbs", "Wait for a signal");
}
template <core::ObjectType OT>
CmdResult CmdWaitForSignal<OT>::unregisterCmd(const core::IMotionExt& ext) {
  return wait_detail::unregisterWait<CmdWaitForSignal>(ext, "ext_job_obj_wait_for_signal");
}
template <core::ObjectType OT>
CmdResult CmdWaitForSignal<OT>::onCreate(core::IObjFactory&, bool buffered, CmdGeneric<OT>*& out,
                                         std::string& error) {
  return wait_detail::create<OT, CmdWaitForSignal>(buffered, out, error);
}

template <core::ObjectType OT>
CmdResult CmdWaitForSignal<OT>::onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                           bool& buffered) {
  CmdResult r = STS_OK;
  const std::uint8_t* bytes = wait_detail::flatbufferBytes(value, r);
  if (bytes == nullptr) return r;
  // Verified before a field is read, because the accessors follow the offsets in the bytes without
  // checking them.
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyCmdWaitForSignalParsBuffer(verifier)) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    return ERR_PARAM_ERR_ID;
  }
  const auto* t = fbs::GetCmdWaitForSignalPars(bytes);
  // A negative id turns into a large unsigned number, which the id check refuses later. The caller
  // receives the record and has to free it.
  out = new (std::nothrow)
      WaitForSignalJobPars(WaitForSignalJobParsT{static_cast<std::uint32_t>(t->signalId()), t->autoReset()});
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  // The creator refuses the non-buffered form, so the marshalling asks for the buffered one.
  buffered = true;
  return STS_OK;
}

template class CmdWaitForSignal<core::ObjectType::Axis>;
template class CmdWaitForSignal<core::ObjectType::Kinematics>;

core::MotionResult JobObjWaitForSignal::addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) {
  return wait_detail::addToList([this] { return execute(); }, getID(), list, type);
}
core::MotionResult JobObjWaitForSignal::registerInputs(core::job::IJobDataHandler* handler) {
  return wait_detail::bindRead(handler, m_read);
}
std::string JobObjWaitForSignal::getJobString() const {
  if (m_read == nullptr) return "No inputs registered";
  char text[80];
  std::snprintf(text, sizeof(text), "waitForSignal(signalId=%d,autoReset=%d)", static_cast<int>(m_read->get().signalId),
                m_read->get().autoReset ? 1 : 0);
  return text;
}
core::job::JobResult JobObjWaitForSignal::execute() {
  if (m_read == nullptr) {
    SOMO_TRACE_ERR("%s", "No job data!");
    return JOB_ERR_OWN;
  }
  bool isSet = false;
  // A failed read counts as pending, so the command keeps waiting and asks again in the next
  // cycle. With autoReset the read that finds the signal set also clears it, so one set ends one
  // such wait.
  if (!m_signals.get(m_read->get().signalId, isSet, m_read->get().autoReset)) return JOB_PENDING;
  return isSet ? JOB_CMD_FINISHED : JOB_PENDING;
}

}  // namespace motion::somo::cmd
