/*
 * Declares the parameter types, command classes, command option and job objects through which
 * signals take part in motion commands. Each parameter struct is paired with an empty tag in a
 * JobNamedType alias, and commands and jobs handle their values in that wrapped form. Commands are
 * templates over the object type, so axis and kinematics variants are separate types with their
 * own static registration functions. The job objects do not depend on the object type and reach
 * the signals through a reference to the RtSignals instance taken at construction.
 */
#pragma once
// The buffered signal commands of axes and kinematics: "SetSignal" and
// "ResetSignal" change a signal when the object reaches them, "WaitForSignal"
// and "WaitForSignalReset" hold the object until the signal is in the state
// asked. Each plugs into the kernel's generic command machinery: a command
// type with creator, marshalling and schema, and a job object the kernel
// runs in the cycle.

#include "motion/core/job/job_data_id_mgr.h"
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/named_type.h"
#include "motion/somo/rt_signals.h"

namespace comm::datalayer {
// A forward declaration is enough because the marshalling functions take the variant by pointer
// only.
class Variant;
}

namespace motion::somo {

// Used in two ways: as a template argument it fixes a send command's name at compile time, and as
// a field of SendSignalJobParsT it carries the choice to the job as data.
enum class SignalAction : std::uint8_t { SET = 0, RESET = 1 };
// Tells the two send jobs apart, which gives each its own job ID string.
enum class JobObjSendSignalUser : std::uint8_t { CMD = 0, CMD_OPT = 1 };

// Holds no action, since the command class already fixes it through its template argument.
struct CmdSendSignalParsT {
  std::uint32_t signalId = 0;
};
// Adds the action to the signal id, because the send job class is not a template over
// SignalAction. A default-constructed value means SET on id 0.
struct SendSignalJobParsT {
  std::uint32_t signalId = 0;
  SignalAction signalAction = SignalAction::SET;
};
// autoReset is off unless it is set explicitly; the parameters for the opposite wait have no such
// field.
struct WaitForSignalJobParsT {
  std::uint32_t signalId = 0;
  bool autoReset = false;
};
struct WaitForSignalResetJobParsT {
  std::uint32_t signalId = 0;
};

struct CmdOptionSetSignalParsT {
  std::uint32_t signalId = 0;
};

// The tags hold no data. Each one is the second argument of exactly one JobNamedType alias below
// and has the name of its struct attached by MOTION_DATA_TAG.
struct CmdSendSignalPars___t {};
struct CmdOptionSetSignalPars___t {};
struct SendSignalJobPars___t {};
struct WaitForSignalJobPars___t {};
struct WaitForSignalResetJobPars___t {};

}  // namespace motion::somo

MOTION_TYPE_NAME(motion::somo::CmdSendSignalParsT);
MOTION_TYPE_NAME(motion::somo::SendSignalJobParsT);
MOTION_TYPE_NAME(motion::somo::CmdOptionSetSignalParsT);
// The string spells out the qualified name of the parameter struct by hand, so renaming or moving
// a struct means changing its string as well; the compiler does not compare the two.
MOTION_DATA_TAG(motion::somo::CmdOptionSetSignalPars___t, "motion::somo::CmdOptionSetSignalParsT");
MOTION_TYPE_NAME(motion::somo::WaitForSignalJobParsT);
MOTION_TYPE_NAME(motion::somo::WaitForSignalResetJobParsT);
MOTION_DATA_TAG(motion::somo::CmdSendSignalPars___t, "motion::somo::CmdSendSignalParsT");
MOTION_DATA_TAG(motion::somo::SendSignalJobPars___t, "motion::somo::SendSignalJobParsT");
MOTION_DATA_TAG(motion::somo::WaitForSignalJobPars___t, "motion::somo::WaitForSignalJobParsT");
MOTION_DATA_TAG(motion::somo::WaitForSignalResetJobPars___t, "motion::somo::WaitForSignalResetJobParsT");

namespace motion::somo {

using CmdSendSignalPars = core::job::JobNamedType<CmdSendSignalParsT, CmdSendSignalPars___t>;
using CmdOptionSetSignalPars = core::job::JobNamedType<CmdOptionSetSignalParsT, CmdOptionSetSignalPars___t>;
using SendSignalJobPars = core::job::JobNamedType<SendSignalJobParsT, SendSignalJobPars___t>;
using WaitForSignalJobPars = core::job::JobNamedType<WaitForSignalJobParsT, WaitForSignalJobPars___t>;
using WaitForSignalResetJobPars = core::job::JobNamedType<WaitForSignalResetJobParsT, WaitForSignalResetJobPars___t>;

namespace cmd {

inline constexpr core::job::JobResult JOB_PENDING = 0x103;
inline constexpr core::job::JobResult JOB_CMD_FINISHED = 0xA06;
inline constexpr core::MotionResult JOB_ERR_OWN = 0xF0000004u;
inline constexpr core::MotionResult JOB_NO_JOBS_FOR_LIST = 0xF000000Fu;
inline constexpr core::MotionResult JOB_ERR_JOB_DATA = 0xF0000016u;
inline constexpr core::MotionResult OBJ_FACTORY_ALREADY = 0xF0150003u;
inline constexpr std::uint32_t DIAG_MAIN = 0x090F0FFFu;
inline constexpr std::uint32_t DIAG_DETAIL = 0x0C570101u;

// The section CMD_DATA from the extension's section table; null while the
// extension has none.
[[gnu::visibility("hidden")]] const core::job::IJobSection* cmdDataSection();

void registerSendSignalDataTypes(core::job::IJobDataIDMgr& mgr);
void registerOptionSetSignalDataTypes(core::job::IJobDataIDMgr& mgr);
// Every job data type of the extension, in the order of the start.
[[gnu::visibility("hidden")]] void registerSignalDataTypes(core::job::IJobDataIDMgr& mgr);

// Registers a job prototype; an id already registered is no failure.
[[gnu::visibility("hidden")]] core::MotionResult registerPrototype(core::IObjFactory& factory,
                                                                   core::job::IJobObject* job);

// Two object types and two actions give four distinct commands. All four keep the same value type
// and differ in their ids: the pair of object type and name separates, for example, {Axis,
// "SetSignal"} from {Kinematics, "SetSignal"} and from {Axis, "ResetSignal"}.
template <core::ObjectType OT, SignalAction SA>
class CmdSendSignal : public core::cmd::CmdGeneric<OT> {
 public:
  // getStaticName() can be called here, before the base is constructed, because it is static and
  // touches no member.
  CmdSendSignal() : core::cmd::CmdGeneric<OT>(getStaticName()) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool flag) override;
  // Depends on the object type alone: Axis gives 35 and anything else 18, for SET and RESET alike.
  // The wait commands return the same pair, so this number does not tell the signal commands
  // apart.
  std::uint32_t onGetCmdType() const override { return OT == core::ObjectType::Axis ? 35u : 18u; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  // Again chosen by object type only, 39 for Axis and 4108 otherwise, with the same values in the
  // wait commands.
  std::int32_t onGetPlcOpenCmdType() const override { return OT == core::ObjectType::Axis ? 39 : 4108; }

  static core::cmd::CmdResult registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath);
  static core::cmd::CmdResult unregisterCmd(const core::IMotionExt& ext);
  static core::cmd::CmdResult onCreate(core::IObjFactory& factory, bool buffered,
                                       core::cmd::CmdGeneric<OT>*& out, std::string& error);
  static core::cmd::CmdResult onMarshal(const comm::datalayer::Variant* value, core::IContainer*& out,
                                        bool& buffered);
  // Static, so that getCmdId() and the constructor can use it without an object. Any action other
  // than SET yields "ResetSignal".
  static const char* getStaticName() { return SA == SignalAction::SET ? "SetSignal" : "ResetSignal"; }
  static core::cmd::CmdTypeID getCmdId() { return core::cmd::CmdTypeID{OT, getStaticName()}; }

 private:
  // Kept in the job's parameter type instead of CmdSendSignalParsT, so the action has a place next
  // to the signal id.
  SendSignalJobPars m_cmdValues;
};

// Unlike the wait jobs, this job holds its parameters by value. The template argument changes the
// ID string, so the job of a command and the job of an option can be told apart by name.
template <JobObjSendSignalUser U>
class JobObjSendSignal : public core::job::JobObjectBase {
 public:
  JobObjSendSignal() : m_signals(rt_data::RtSignals::getInstance()) {}
  core::job::IJobObject* createNew() const override;
  const char* getID() const override { return getStaticName(); }
  core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult setJobData(const core::IContainer* data) override;
  core::MotionResult checkParameter(const core::IContainer* data, core::dia::IDia* dia) const override;
  std::string getJobString() const override;
  // Hands out the address of the member, not a copy: the pointer is valid only as long as this job
  // object lives and shows later changes to the data.
  const core::IContainer* getJobData() const override { return &m_jobData; }
  // The CMD_OPT string has to stay equal to the one CmdOptionSetSignal::getJobName() returns,
  // since the two are separate literals.
  static const char* getStaticName() {
    return U == JobObjSendSignalUser::CMD ? "ext_job_send_signal_cmd" : "ext_job_send_signal_cmd_opt";
  }

 private:
  // The step the execution list runs.
  [[gnu::visibility("hidden")]] core::job::JobResult execute();

  SendSignalJobPars m_jobData;
  bool m_done = false;
  // A reference cannot be bound again, so a job keeps the instance it got at construction, and
  // that instance must outlive the job.
  rt_data::RtSignals& m_signals;
};

// The option "SetSignal": sets a signal in the first cycle in which the
// command that carries it executes, without changing that command's course.
class CmdOptionSetSignal : public core::cmd::GenericCmdOption {
 public:
  core::cmd::CmdResult setParameter(const core::IContainer* data, core::IObjFactory& factory, const core::IObj& obj,
                                    core::dia::IDia& dia) override;
  std::vector<core::job::IJobObject*> createJobs(core::IObjFactory* factory) const override;

  static core::cmd::CmdResult registerCmdOption(const core::IMotionExt& ext, const std::string& bfbsPath);
  static core::cmd::CmdResult unregisterCmdOption(const core::IMotionExt& ext);
  static core::cmd::CmdResult onCreate(core::cmd::GenericCmdOption*& out, std::string& error);
  static core::cmd::CmdResult onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                         core::cmd::CmdOptPermType& perm, core::IDiagCollector& diag);
  // The class is no template, so the object type comes in at run time. getCmdId(Axis) yields
  // {Axis, "SetSignal"}, the same pair as the id of the axis SetSignal command; an id alone
  // therefore does not say whether a command or an option is meant.
  static core::cmd::CmdTypeID getCmdId(core::ObjectType type) { return core::cmd::CmdTypeID{type, "SetSignal"}; }
  // Repeats the ID of JobObjSendSignal<JobObjSendSignalUser::CMD_OPT>; change both together, or
  // the option names a job that no longer carries that ID.
  static const char* getJobName() { return "ext_job_send_signal_cmd_opt"; }

 private:
  // The action is preset to SET because CmdOptionSetSignalParsT brings only a signal id and could
  // not supply it.
  SendSignalJobPars m_values{SendSignalJobParsT{0, SignalAction::SET}};
};

// The validation both wait commands make of their signal id.
[[gnu::visibility("hidden")]] core::cmd::CmdResult validateWaitSignalId(std::uint32_t signalId);

// Only the object type varies here, which makes two commands under one name, told apart by the
// type in their CmdTypeID.
template <core::ObjectType OT>
class CmdWaitForSignal : public core::cmd::CmdGeneric<OT> {
 public:
  CmdWaitForSignal() : core::cmd::CmdGeneric<OT>(getStaticName()) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool flag) override;
  std::uint32_t onGetCmdType() const override { return OT == core::ObjectType::Axis ? 35u : 18u; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  // Source and diagnosis are ignored; the result rests on the stored signal id alone. The values
  // must therefore be set before validation, otherwise the default id 0 is what gets checked.
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo&, core::dia::IDia*) override {
    return validateWaitSignalId(m_cmdValues.get().signalId);
  }
  std::int32_t onGetPlcOpenCmdType() const override { return OT == core::ObjectType::Axis ? 39 : 4108; }

  static core::cmd::CmdResult registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath);
  static core::cmd::CmdResult unregisterCmd(const core::IMotionExt& ext);
  static core::cmd::CmdResult onCreate(core::IObjFactory& factory, bool buffered,
                                       core::cmd::CmdGeneric<OT>*& out, std::string& error);
  static core::cmd::CmdResult onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                         bool& buffered);
  static const char* getStaticName() { return "WaitForSignal"; }
  static core::cmd::CmdTypeID getCmdId() { return core::cmd::CmdTypeID{OT, getStaticName()}; }

 private:
  // Stored in the job's own parameter type, so autoReset is kept along with the id.
  WaitForSignalJobPars m_cmdValues;
};

// Built like CmdWaitForSignal, but with its own name and a parameter type that holds just the
// signal id.
template <core::ObjectType OT>
class CmdWaitForSignalReset : public core::cmd::CmdGeneric<OT> {
 public:
  CmdWaitForSignalReset() : core::cmd::CmdGeneric<OT>(getStaticName()) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool flag) override;
  std::uint32_t onGetCmdType() const override { return OT == core::ObjectType::Axis ? 35u : 18u; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  // Shares the id check with CmdWaitForSignal, so a change to validateWaitSignalId() affects both
  // waits on both object types.
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo&, core::dia::IDia*) override {
    return validateWaitSignalId(m_cmdValues.get().signalId);
  }
  std::int32_t onGetPlcOpenCmdType() const override { return OT == core::ObjectType::Axis ? 39 : 4108; }

  static core::cmd::CmdResult registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath);
  static core::cmd::CmdResult unregisterCmd(const core::IMotionExt& ext);
  static core::cmd::CmdResult onCreate(core::IObjFactory& factory, bool buffered,
                                       core::cmd::CmdGeneric<OT>*& out, std::string& error);
  static core::cmd::CmdResult onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                         bool& buffered);
  static const char* getStaticName() { return "WaitForSignalReset"; }
  static core::cmd::CmdTypeID getCmdId() { return core::cmd::CmdTypeID{OT, getStaticName()}; }

 private:
  WaitForSignalResetJobPars m_cmdValues;
};

// Keeps no parameters of its own, only a pointer through which they are read. It does not override
// getJobData() or setJobData(), as the send job does.
class JobObjWaitForSignal : public core::job::JobObjectBase {
 public:
  JobObjWaitForSignal() : m_signals(rt_data::RtSignals::getInstance()) {}
  // Returns null when memory runs out instead of throwing, so the caller has to check. The result
  // is a fresh object and not a copy: its m_read is null again, whatever this one points to.
  core::job::IJobObject* createNew() const override { return new (std::nothrow) JobObjWaitForSignal(); }
  const char* getID() const override { return "ext_job_obj_wait_for_signal"; }
  core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  std::string getJobString() const override;

 private:
  // The step the execution list runs.
  [[gnu::visibility("hidden")]] core::job::JobResult execute();

  // Null in a new object. The job reads through it without owning the target: nothing is freed on
  // destruction, so the parameters must outlive their use here.
  const WaitForSignalJobPars* m_read = nullptr;
  rt_data::RtSignals& m_signals;
};

// The counterpart of JobObjWaitForSignal with a separate ID and parameter type; the two classes
// share no code beyond their base, so a change to one does not reach the other.
class JobObjWaitForSignalReset : public core::job::JobObjectBase {
 public:
  JobObjWaitForSignalReset() : m_signals(rt_data::RtSignals::getInstance()) {}
  // As in the other wait job, null signals lack of memory and a new object starts without its
  // parameter pointer.
  core::job::IJobObject* createNew() const override { return new (std::nothrow) JobObjWaitForSignalReset(); }
  const char* getID() const override { return "ext_job_obj_wait_for_signal_reset"; }
  core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  std::string getJobString() const override;

 private:
  // The step the execution list runs.
  [[gnu::visibility("hidden")]] core::job::JobResult execute();

  const WaitForSignalResetJobPars* m_read = nullptr;
  rt_data::RtSignals& m_signals;
};

// All signal commands at the extension's start, in the order above; the
// first failure ends it and is returned. Unregistration undoes all of them
// and returns the first failure.
[[gnu::visibility("hidden")]] core::cmd::CmdResult registerSignalCmds(core::IMotionExt& ext,
                                                                      const std::string& bfbsPath);
[[gnu::visibility("hidden")]] core::cmd::CmdResult unregisterSignalCmds(core::IMotionExt& ext);

}  // namespace cmd

namespace job {
// Not the function of the same name in cmd: the namespaces make them two functions, and
// registerSignalDataTypes() calls both.
void registerSendSignalDataTypes(core::job::IJobDataIDMgr& mgr);
void registerWaitForSignalDataTypes(core::job::IJobDataIDMgr& mgr);
void registerWaitForSignalResetDataTypes(core::job::IJobDataIDMgr& mgr);
}  // namespace job
}  // namespace motion::somo
