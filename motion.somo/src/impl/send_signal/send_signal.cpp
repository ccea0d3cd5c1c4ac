/*
 * Implements the commands that set or reset a signal, the command option that sets one, and the
 * job that both use to reach RtSignals. For a command, onMarshal() decodes the flatbuffer,
 * onSetCmdValues() stores the id with the action, and the stored values are published for the job
 * to read in registerInputs(). An option has no publishing step: setParameter() checks and keeps
 * the values, and createJobs() hands them to a new job directly. In both cases execute() finally
 * changes the signal, once per build of the job list.
 */
#include <cstdio>
#include <new>

#include "cmd/flatbuffer_bytes.h"
#include "cmd/signal_cmds.h"
#include "cmdOptionSetSignal_generated.h"
#include "cmdSetSignal_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/section_manager.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"

namespace motion::somo::cmd {

using namespace core::cmd;
using core::job::JobResult;

namespace {
// A duplicate id is traced as a warning and otherwise tolerated, so registering twice does no more
// than that.
void addDataId(core::job::IJobDataIDMgr& mgr, unsigned long id, const char* name) {
  if (!mgr.addID(id, name)) SOMO_TRACE_WARN("%s was already registered", name);
}
}  // namespace

const core::job::IJobSection* cmdDataSection() { return ExtDepMgr::getInstance().getSection(SectionID::CMD_DATA); }

void registerSendSignalDataTypes(core::job::IJobDataIDMgr& mgr) {
  addDataId(mgr, CmdSendSignalPars::getMyID(), "CmdSendSignalPars");
}
void registerOptionSetSignalDataTypes(core::job::IJobDataIDMgr& mgr) {
  addDataId(mgr, CmdOptionSetSignalPars::getMyID(), "CmdOptionSetSignalPars");
}

// Takes ownership of job, including the nullptr that a failed nothrow new delivers. A prototype
// that is already registered counts as success, because the axis and kinematics, set and reset
// commands all bring the same job. Other non-failure codes are folded to 0 as well, so callers can
// simply compare with 0.
core::MotionResult registerPrototype(core::IObjFactory& factory, core::job::IJobObject* job) {
  if (job == nullptr) return ERR_OUT_OF_MEMORY;
  std::unique_ptr<core::IAmCreatable> prototype(job);
  const core::MotionResult r = factory.registerObj(prototype, core::ObjFactoryType::JOB_OBJECT);
  // A prototype the factory did not take goes with its holder.
  return r == OBJ_FACTORY_ALREADY || !core::isMotionFailure(r) ? 0u : r;
}

// ---- SetSignal / ResetSignal ---------------------------------------------

template <core::ObjectType OT, SignalAction SA>
const std::vector<std::string>& CmdSendSignal<OT, SA>::getJobNames() const {
  // unregisterCmd() removes the job under the same literal; change both together.
  static const std::vector<std::string> names{"ext_job_send_signal_cmd"};
  return names;
}

template <core::ObjectType OT, SignalAction SA>
CmdResult CmdSendSignal<OT, SA>::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&,
                                                core::IObj*, bool) {
  if (data == nullptr) {
    SOMO_TRACE_ERR("%s", "cmdValues==nullptr");
    return ERR_INVALID_POINTER;
  }
  const auto* c = core::containerCast<CmdSendSignalPars>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "SendSignalJobUser::safeCast(cmdValues) failed");
    return ERR_WRONG_DATA_ID;
  }
  // The payload holds just the id. Whether to set or reset comes from the template argument, so
  // the job needs no knowledge of the command type.
  m_cmdValues.set(SendSignalJobParsT{c->get().signalId, SA});
  return STS_OK;
}

// Publishes a pointer to m_cmdValues, not a copy made here. The job finds it in registerInputs()
// through the same data id and section, so both sides have to name the same pair.
template <core::ObjectType OT, SignalAction SA>
CmdResult CmdSendSignal<OT, SA>::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  const core::MotionResult r =
      handler.registerPublish(SendSignalJobPars::getMyID(), cmdDataSection(), "onRegisterJobListsInputs", &m_cmdValues);
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("registerPublish failed with %d", static_cast<int>(r));
    return ERR_INVALID_PARAMS;
  }
  return STS_OK;
}

// Tests the values that onSetCmdValues() stored, so that method has to run first. The trace is
// written in any case, the diagnosis just when dia is given.
template <core::ObjectType OT, SignalAction SA>
CmdResult CmdSendSignal<OT, SA>::onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  const std::uint32_t id = m_cmdValues.get().signalId;
  if (rt_data::RtSignals::getInstance().isValidId(id)) return STS_OK;
  SOMO_TRACE_ERR("%d is not a valid signal ID", static_cast<int>(id));
  if (dia != nullptr) {
    dia->setNewDiag(DIAG_MAIN, DIAG_DETAIL, source, __FILE__, __func__, __LINE__, "%s", "Invalid signal ID");
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return ERR_INVALID_PARAMS;
}

namespace {
// Wraps the creator in the function type that belongs to OT. if constexpr is needed because create
// takes a CmdGeneric<OT>, and the branch for the other object type would not fit it.
template <core::ObjectType OT>
CmdResult registerWithFactory(IGenericCmdFactory& factory, const CmdTypeID& type,
                              std::function<CmdResult(core::IObjFactory&, bool, CmdGeneric<OT>*&, std::string&)> create,
                              CmdMarshallingFn marshal, std::vector<std::string> groups, const std::string& schema,
                              const std::string& description) {
  if constexpr (OT == core::ObjectType::Axis) {
    return factory.registerCmd(type, AxsCmdCreatorFn(create), std::move(marshal), IGenericCmdFactory::CmdRegBuffered,
                               groups, schema, description, "");
  } else {
    return factory.registerCmd(type, KinCmdCreatorFn(create), std::move(marshal), IGenericCmdFactory::CmdRegBuffered,
                               groups, schema, description, "");
  }
}
const char* nonMotionGroup(core::ObjectType t) {
  return t == core::ObjectType::Axis ? "AxsNonMotionCommandsGroup" : "KinNonMotionCommandsGroup";
}
}  // namespace

// Registers the job prototype before the command, so a command is not offered when its job could
// not be registered. The schema name is appended without a separator: "schemas/" gives
// "schemas/cmdSetSignal.bfbs", so bfbsPath has to end with one.
template <core::ObjectType OT, SignalAction SA>
CmdResult CmdSendSignal<OT, SA>::registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  IGenericCmdFactory* cmdFactory = ext.getGenericCmdFactory();
  if (objFactory == nullptr || cmdFactory == nullptr) {
    if (objFactory == nullptr) SOMO_TRACE_ERR("%s", "objFactory is null");
    if (cmdFactory == nullptr) SOMO_TRACE_ERR("%s", "cmdFactory is null");
    return ERR_INVALID_POINTER;
  }
  const core::MotionResult r =
      registerPrototype(*objFactory, new (std::nothrow) JobObjSendSignal<JobObjSendSignalUser::CMD>());
  if (r != 0) {
    SOMO_TRACE_ERR("objFactory->registerObj failed: [0x%08X].", r);
    return ERR_JOB_REGISTER;
  }
  return registerWithFactory<OT>(
      *cmdFactory, getCmdId(), &CmdSendSignal::onCreate, &CmdSendSignal::onMarshal,
      {"SendSignalGroup", nonMotionGroup(OT)},
      bfbsPath + (SA == SignalAction::SET ? "cmdSetSignal.bfbs" : "cmdResetSignal.bfbs"),
      SA == SignalAction::SET ? "Set a signal" : "Reset a signal");
}

// The result of removing the job is dropped; the caller learns just how removing the command
// itself went.
template <core::ObjectType OT, SignalAction SA>
CmdResult CmdSendSignal<OT, SA>::unregisterCmd(const core::IMotionExt& ext) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  IGenericCmdFactory* cmdFactory = ext.getGenericCmdFactory();
  if (objFactory == nullptr || cmdFactory == nullptr) {
    if (objFactory == nullptr) SOMO_TRACE_ERR("%s", "objFactory is null");
    if (cmdFactory == nullptr) SOMO_TRACE_ERR("%s", "cmdFactory is null");
    return ERR_INVALID_POINTER;
  }
  (void)objFactory->unregisterObj("ext_job_send_signal_cmd", core::ObjFactoryType::JOB_OBJECT);
  return cmdFactory->unregisterCmd(getCmdId());
}

// Refuses unbuffered use and explains why in error. On success the new command is handed out as a
// raw pointer and nothing here keeps hold of it.
template <core::ObjectType OT, SignalAction SA>
CmdResult CmdSendSignal<OT, SA>::onCreate(core::IObjFactory&, bool buffered, CmdGeneric<OT>*& out,
                                          std::string& error) {
  if (!buffered) {
    error = "this command can not be used as a non - buffered command";
    SOMO_TRACE_ERR("%s", error.c_str());
    return ERR_INVALID_PARAMS;
  }
  out = new (std::nothrow) CmdSendSignal();
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  error.clear();
  return STS_OK;
}

// Decodes the payload into a container for onSetCmdValues(). The id is taken over without a range
// check, which follows in onValidate().
template <core::ObjectType OT, SignalAction SA>
CmdResult CmdSendSignal<OT, SA>::onMarshal(const comm::datalayer::Variant* value, core::IContainer*& out,
                                           bool& buffered) {
  if (value == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid flatBufferData");
    return ERR_INVALID_POINTER;
  }
  if (value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    SOMO_TRACE_ERR("'Variant data type(%d), is not FLATBUFFERS", static_cast<int>(value->getType()));
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  // The order of the tests matters: the null and size checks stop the expression before the
  // verifier reads a byte. Fields may be accessed only after verification, as the generated
  // accessors follow offsets in the buffer unchecked.
  if (bytes == nullptr || value->getSize() < 12 || !fbs::VerifyCmdSendSignalParsBuffer(verifier)) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer description");
    return ERR_PARAM_ERR_ID;
  }
  const auto* table = fbs::GetCmdSendSignalPars(bytes);
  out = new (std::nothrow) CmdSendSignalPars(CmdSendSignalParsT{static_cast<std::uint32_t>(table->signalId())});
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  // Matches the registration as a buffered command and the demand in onCreate().
  buffered = true;
  return STS_OK;
}

// The member templates are defined in this source file, so other files can link just the
// combinations instantiated here. A new object type or action needs its own line.
template class CmdSendSignal<core::ObjectType::Axis, SignalAction::SET>;
template class CmdSendSignal<core::ObjectType::Kinematics, SignalAction::SET>;
template class CmdSendSignal<core::ObjectType::Axis, SignalAction::RESET>;
template class CmdSendSignal<core::ObjectType::Kinematics, SignalAction::RESET>;

// ---- the job of both users ------------------------------------------------

template <JobObjSendSignalUser U>
core::job::IJobObject* JobObjSendSignal<U>::createNew() const {
  return new (std::nothrow) JobObjSendSignal();
}

// Rearms the job before looking at the list type, so a request for another list clears m_done too.
// The lambda captures this, so the job object must outlive its entry in the list.
template <JobObjSendSignalUser U>
core::MotionResult JobObjSendSignal<U>::addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) {
  m_done = false;
  if (type != core::job::JOBLIST_EXECUTION) return JOB_NO_JOBS_FOR_LIST;
  const core::job::IJobSection* section = cmdDataSection();
  if (list == nullptr || section == nullptr) return JOB_ERR_OWN;
  return list->addJob([this] { return execute(); }, getStaticName(), section->id);
}

// An option's job already got its values through setJobData() and has nothing to read. A command's
// job looks up what onRegisterJobListsInputs() published and copies it into m_jobData, so
// execute() does not depend on the published container any more.
template <JobObjSendSignalUser U>
core::MotionResult JobObjSendSignal<U>::registerInputs(core::job::IJobDataHandler* handler) {
  if constexpr (U == JobObjSendSignalUser::CMD_OPT) {
    return 0;
  } else {
    if (handler == nullptr) return JOB_ERR_OWN;
    const core::IContainer* found = nullptr;
    const core::MotionResult r = handler->registerRead(SendSignalJobPars::getMyID(), cmdDataSection(),
                                                       core::job::SECTION_MATCH_EXACT, "registerInputs", found);
    if (static_cast<std::int32_t>(r) < 0) {
      SOMO_TRACE_ERR("SendSignalJobPars::registerRead failed with %d", static_cast<int>(r));
      return r;
    }
    // The values as they stand at the command's initialisation.
    if (const auto* c = core::containerCast<SendSignalJobPars>(found)) m_jobData.set(c->get());
    return 0;
  }
}

template <JobObjSendSignalUser U>
core::MotionResult JobObjSendSignal<U>::setJobData(const core::IContainer* data) {
  const auto* c = core::containerCast<SendSignalJobPars>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid jobData");
    return JOB_ERR_JOB_DATA;
  }
  // Checked before storing, so refused data leaves the previous values in place.
  if (!m_signals.isValidId(c->get().signalId)) {
    SOMO_TRACE_ERR("jobData.signalId '%d' is not valid", static_cast<int>(c->get().signalId));
    return JOB_ERR_JOB_DATA;
  }
  m_jobData.set(c->get());
  return 0;
}

// Checks the data without storing it, which lets setParameter() try values on a temporary job. A
// problem goes to the diagnosis if there is one and to the trace otherwise, not to both.
template <JobObjSendSignalUser U>
core::MotionResult JobObjSendSignal<U>::checkParameter(const core::IContainer* data, core::dia::IDia* dia) const {
  const auto* c = core::containerCast<SendSignalJobPars>(data);
  const core::dia::CmdSourceInfo none{};
  if (c == nullptr) {
    if (dia != nullptr) {
      dia->setNewDiag(DIAG_MAIN, DIAG_DETAIL, none, __FILE__, __func__, __LINE__, "%s", "jobData=nullptr");
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    } else {
      SOMO_TRACE_ERR("%s", "jobData=nullptr");
    }
    return JOB_ERR_JOB_DATA;
  }
  const std::uint32_t id = c->get().signalId;
  if (!m_signals.isValidId(id)) {
    if (dia != nullptr) {
      dia->setNewDiag(DIAG_MAIN, DIAG_DETAIL, none, __FILE__, __func__, __LINE__, "jobData->signalId: %d",
                      static_cast<int>(id));
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    } else {
      SOMO_TRACE_ERR("jobData->signalId: %d", static_cast<int>(id));
    }
    return JOB_ERR_JOB_DATA;
  }
  return 0;
}

// Gives for example "resetSignal(5)". Even the longest case, "resetSignal(-2147483648)", has 24
// characters and fits.
template <JobObjSendSignalUser U>
std::string JobObjSendSignal<U>::getJobString() const {
  char text[48];
  std::snprintf(text, sizeof(text), "%sSignal(%d)",
                m_jobData.get().signalAction == SignalAction::RESET ? "reset" : "set",
                static_cast<int>(m_jobData.get().signalId));
  return text;
}

// Acts on the first call after addJobsToJoblist(); later calls return 0 without touching the
// signal. m_done is set before the attempt, so a failed one is not repeated in the next cycle
// either.
template <JobObjSendSignalUser U>
JobResult JobObjSendSignal<U>::execute() {
  if (m_done) return 0;
  m_done = true;
  const SendSignalJobParsT& v = m_jobData.get();
  // Resetting is open to the command's job alone. In an option's job the condition is false at
  // compile time and every action ends in set().
  if (v.signalAction == SignalAction::RESET && U == JobObjSendSignalUser::CMD) {
    if (!m_signals.reset(v.signalId)) {
      SOMO_TRACE_ERR("%s", "m_signals.reset() failed");
      return JOB_ERR_OWN;
    }
  } else if (!m_signals.set(v.signalId)) {
    SOMO_TRACE_ERR("%s", "m_signals.set() failed");
    return JOB_ERR_OWN;
  }
  // A command is complete once its signal has changed and reports that. An option rides along with
  // another command, so its job must not declare that command finished.
  return U == JobObjSendSignalUser::CMD ? JOB_CMD_FINISHED : 0;
}

template class JobObjSendSignal<JobObjSendSignalUser::CMD>;
template class JobObjSendSignal<JobObjSendSignalUser::CMD_OPT>;

// ---- the option ------------------------------------------------------------

CmdResult CmdOptionSetSignal::registerCmdOption(const core::IMotionExt& ext, const std::string& bfbsPath) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  IGenericCmdOptionFactory* optFactory = ext.getGenericCmdOptionFactory();
  if (objFactory == nullptr || optFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() failed");
    return ERR_INVALID_POINTER;
  }
  // One prototype serves axis and kinematics options alike, so it is registered once, ahead of
  // both.
  const core::MotionResult r =
      registerPrototype(*objFactory, new (std::nothrow) JobObjSendSignal<JobObjSendSignalUser::CMD_OPT>());
  if (r != 0) {
    SOMO_TRACE_ERR("objFactory->registerObj() failed: %d", static_cast<int>(r));
    return ERR_JOB_REGISTER;
  }
  const std::string schema = bfbsPath + "cmdOptionSetSignal.bfbs";
  const CmdResult axs = optFactory->registerCmdOption2(getCmdId(core::ObjectType::Axis), &CmdOptionSetSignal::onCreate,
                                                       &CmdOptionSetSignal::onMarshall, {"AllAxsCommandsGroup"}, schema,
                                                       "Set a signal", "", {CmdOptPermType::Once});
  // The kinematics option is not attempted after a failure for the axis.
  if (isCmdFailure(axs)) return axs;
  return optFactory->registerCmdOption2(getCmdId(core::ObjectType::Kinematics), &CmdOptionSetSignal::onCreate,
                                        &CmdOptionSetSignal::onMarshall, {"AllKinCommandsGroup"}, schema,
                                        "Set a signal", "", {CmdOptPermType::Once});
}

CmdResult CmdOptionSetSignal::unregisterCmdOption(const core::IMotionExt& ext) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  IGenericCmdOptionFactory* optFactory = ext.getGenericCmdOptionFactory();
  if (objFactory == nullptr || optFactory == nullptr) {
    SOMO_TRACE_ERR("%s", "extIf.getObjFactory() or extIf.getGenericCmdOptionFactory() failed");
    return ERR_INVALID_POINTER;
  }
  (void)objFactory->unregisterObj(getJobName(), core::ObjFactoryType::JOB_OBJECT);
  (void)optFactory->unregisterCmdOption(getCmdId(core::ObjectType::Axis));
  return optFactory->unregisterCmdOption(getCmdId(core::ObjectType::Kinematics));
}

CmdResult CmdOptionSetSignal::onCreate(GenericCmdOption*& out, std::string& error) {
  out = new (std::nothrow) CmdOptionSetSignal();
  if (out == nullptr) return ERR_OUT_OF_MEMORY;
  error.clear();
  return STS_OK;
}

CmdResult CmdOptionSetSignal::onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                         CmdOptPermType& perm, core::IDiagCollector&) {
  CmdResult r = STS_OK;
  // On failure the helper returns nullptr and leaves the reason in r, which is passed on as it is.
  const std::uint8_t* bytes = flatbufferBytes(value, r);
  if (bytes == nullptr) return r;
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyCmdOptionSetSignalParsBuffer(verifier)) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    return ERR_PARAM_ERR_ID;
  }
  const auto* table = fbs::GetCmdOptionSetSignalPars(bytes);
  // The verifier accepts a buffer in which an optional string is absent, and the accessor then
  // returns nullptr.
  if (table->permType() == nullptr) {
    SOMO_TRACE_ERR("%s", "cmdDataIn->permType==nullptr");
    return ERR_PARAM_ERR_ID;
  }
  const std::string text = table->permType()->str();
  // PermOff is also the fallback for unknown text, which the comparison below then catches:
  // "Twice" maps to PermOff, differs from "PermOff" and is refused with ERR_PARAM_ERR_ID.
  perm = text.empty() || text == "Once" ? CmdOptPermType::Once
         : text == "PermOn"             ? CmdOptPermType::PermOn
                                        : CmdOptPermType::PermOff;
  // Indexed by the enum value, so the order has to follow CmdOptPermType: Once, PermOn, PermOff.
  static const char* const names[] = {"Once", "PermOn", "PermOff"};
  if (text != names[static_cast<int>(perm)]) {
    SOMO_TRACE_ERR("Invalid permType(%s)", text.c_str());
    return ERR_PARAM_ERR_ID;
  }
  out = new (std::nothrow) CmdOptionSetSignalPars(CmdOptionSetSignalParsT{static_cast<std::uint32_t>(table->signalId())});
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// Creates a job just to run its checkParameter() on the values, so the option and the job apply
// the same rule. m_values is written after the check has passed; a failure keeps the earlier
// values.
CmdResult CmdOptionSetSignal::setParameter(const core::IContainer* data, core::IObjFactory& factory, const core::IObj&,
                                           core::dia::IDia& dia) {
  const auto* c = core::containerCast<CmdOptionSetSignalPars>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "SendSignalJobPars::safeCast(cmdOptValues) failed");
    return ERR_WRONG_DATA_ID;
  }
  core::IAmCreatable* made = nullptr;
  const core::MotionResult r = factory.createObj(getJobName(), core::ObjFactoryType::JOB_OBJECT, made);
  // Holds the object before the cast is tested, so it is freed on every return, even if it is not
  // a job.
  std::unique_ptr<core::IAmCreatable> job(made);
  auto* jobObj = dynamic_cast<core::job::IJobObject*>(made);
  if (core::isMotionFailure(r) || jobObj == nullptr) {
    SOMO_TRACE_ERR("jobObjFactory.createObj() failed: %d", static_cast<int>(r));
    return ERR_NOK;
  }
  // The option can set a signal but not reset it, so the action is fixed here.
  const SendSignalJobPars values(SendSignalJobParsT{c->get().signalId, SignalAction::SET});
  const core::MotionResult check = jobObj->checkParameter(&values, &dia);
  if (check != 0) {
    SOMO_TRACE_ERR("jobObj->checkParameter() failed: %d", static_cast<int>(check));
    return ERR_INVALID_PARAMS;
  }
  m_values.set(values.get());
  return STS_OK;
}

// Builds the job that will run, from the values setParameter() kept, so that call has to come
// first. An empty vector reports failure, and the object made so far is deleted. On success the
// raw pointer passes to the caller, who then has to free the job.
std::vector<core::job::IJobObject*> CmdOptionSetSignal::createJobs(core::IObjFactory* factory) const {
  core::IAmCreatable* made = nullptr;
  const core::MotionResult r =
      factory != nullptr ? factory->createObj(getJobName(), core::ObjFactoryType::JOB_OBJECT, made) : ERR_INVALID_POINTER;
  auto* job = dynamic_cast<core::job::IJobObject*>(made);
  if (core::isMotionFailure(r) || job == nullptr) {
    delete made;
    SOMO_TRACE_ERR("jobObjFactory.createObj() failed: %d", static_cast<int>(r));
    return {};
  }
  const core::MotionResult set = job->setJobData(&m_values);
  if (set != 0) {
    delete job;
    SOMO_TRACE_ERR("jobObj->setJobData() failed: %d", static_cast<int>(set));
    return {};
  }
  return {job};
}

}  // namespace motion::somo::cmd

namespace motion::somo::job {

// Same name as the function in cmd but another id: this one covers the container exchanged with
// the job, the other the decoded command payload. addDataId() sits in an unnamed namespace inside
// cmd, so these three functions can reach it just from this source file.
void registerSendSignalDataTypes(core::job::IJobDataIDMgr& mgr) {
  cmd::addDataId(mgr, SendSignalJobPars::getMyID(), "SendSignalJobPars");
}
void registerWaitForSignalDataTypes(core::job::IJobDataIDMgr& mgr) {
  cmd::addDataId(mgr, WaitForSignalJobPars::getMyID(), "WaitForSignalJobPars");
}
void registerWaitForSignalResetDataTypes(core::job::IJobDataIDMgr& mgr) {
  cmd::addDataId(mgr, WaitForSignalResetJobPars::getMyID(), "WaitForSignalResetJobPars");
}

}  // namespace motion::somo::job
