/*
 * Describes the traffic between extension code and the kernel in both directions. Inward, an
 * extension passes creator functions to SdkInterfaceImpl, which files them under a class name, a
 * command type or a returned id; the same key later withdraws them. Outward, SdkInterfaceImpl
 * hands out pointers to small accessor objects it holds as members, and their functions receive
 * the kernel objects they work on as arguments. MotionExt holds the SdkInterfaceImpl in a
 * unique_ptr, so accessor pointers must not be used once the extension's handle is deleted.
 */
#pragma once
// The SDK side of an extension handle: extensions implement the small
// interfaces of motion::sdk::v1, register them here, and the kernel wraps
// each in an adapter of its own internal interface, so the object factory,
// the generic command factories and the extension configuration manager
// treat extension code like the kernel's own. The accessor objects let SDK
// code call into the kernel's objects, data, diagnosis and jobs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

namespace motion::core {
// The forward declarations are enough because this header uses these types only through pointers
// and references. Code that calls their members needs their own headers.
class IObj;
class IObjKin;
namespace data {
class IKinData;
}
namespace job {
class IJobSection;
}
}  // namespace motion::core

namespace motion::sdk {
// The values are written out because they are compiled into extensions: renumbering one would make
// an extension built earlier ask for a different section. With the underlying type fixed, a cast
// number such as 3 is a valid value of the type, which is why SDKJobSectionImpl::getJobSection has
// to deal with values outside the list.
enum class JobSection : std::uint32_t {
  POS_ACS_READY = 0,
  EXEC_FINAL = 1,
  SAFE_ZONE_CHECK = 2,
};
}  // namespace motion::sdk

namespace motion::sdk::v1 {

namespace core = ::motion::core;

// Extensions derive from this and return instances from a JointTrafoCreateFn. As in the other
// interfaces here, the order and signatures of the virtual functions form the binary contract, so
// inserting or reordering one breaks extensions that are not rebuilt.
class IJointTrafo {
 public:
  virtual ~IJointTrafo() = default;
  virtual core::joint_trafo::JntTrafoResult init(const core::joint_trafo::ParamValues& params) = 0;
  // Gets the command's CmdLocalData by mutable reference, so values worked out here can be kept
  // there for the later bwdTrafo and fwdTrafo calls that receive the same record.
  virtual core::joint_trafo::JntTrafoResult cmdInit(const double* jointPositions,
                                                    const std::vector<core::joint_trafo::CmdInitAddInfo>& addInfo,
                                                    core::joint_trafo::CmdLocalData& local) = 0;
  // Const, as is fwdTrafo: what changes from call to call belongs in local, not in members. One
  // transformation object can then serve several commands without mixing their data. The result is
  // written to out, and info is a pointer, so the type allows null.
  virtual core::joint_trafo::JntTrafoResult bwdTrafo(const core::cmd::KinPose& in, core::cmd::KinPose& out,
                                                     core::joint_trafo::CmdLocalData& local,
                                                     const core::cmd::AxisInfo* info) const = 0;
  virtual core::joint_trafo::JntTrafoResult fwdTrafo(const core::cmd::KinPose& in, core::cmd::KinPose& out,
                                                     core::joint_trafo::CmdLocalData& local) const = 0;
  // Returns a reference, as do the two description getters below, so the implementation must
  // return a member or a static object. A reference to a local would dangle as soon as the call
  // returns.
  virtual const core::joint_trafo::CapabilityMap& getCapabilities() const = 0;
  virtual core::joint_trafo::JntTrafoType getJointTrafoType() const = 0;
  virtual const core::joint_trafo::TrafoDescription& getTrafoDescription() const = 0;
  virtual const core::joint_trafo::CfgAllParamDescription& getParameterDescription() const = 0;
  virtual core::joint_trafo::JntTrafoResult validateCfg(const core::joint_trafo::ParamValues& params,
                                                        core::IDiagCollector& diag) const = 0;
  // The poses pointer carries no length, so the caller's array has to match the two counts: 2
  // chains with 3 poses per chain need room for 6 PoseT elements. An implementation must not write
  // beyond that product.
  virtual core::joint_trafo::JntTrafoResult getJointsFwd(const core::cmd::KinPose& joints, core::cmd::PoseT* poses,
                                                         std::uint64_t chains, std::uint64_t posesPerChain) const = 0;
};

// This is the extension's side of a job object and a different type from core::job::IJobObject,
// despite the shared name. The kernel type is what IGenericCmdOption::createJobs returns and what
// SDKJobObjImpl works on.
class IJobObject {
 public:
  virtual ~IJobObject() = default;
  virtual std::string getJobString() const = 0;
  // Adds the work to the kernel's list; from extension code, SDKJobListImpl::addJob is the
  // forwarder that does this with a callable, a name and a section id.
  virtual core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes types) = 0;
  // Outputs and inputs are declared to the handler separately; SDKJobDataHandlerImpl offers the
  // publish calls for the one and the read calls for the other.
  virtual core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) = 0;
  virtual core::MotionResult registerInputs(core::job::IJobDataHandler* handler) = 0;
  virtual core::MotionResult setJobData(const core::cmd::IContainer* data) = 0;
  // Const, so a check cannot store the data it is given; taking parameters over is the task of
  // setJobData.
  virtual core::MotionResult checkParameter(const core::cmd::IContainer* data, core::dia::IDia* dia) const = 0;
  virtual const core::cmd::IContainer* getJobData() const = 0;
  virtual bool copyToInsertCmd() const = 0;
  // other: the SDK object of another job object of the same class.
  virtual core::MotionResult copyOutputs(IJobObject* other) const = 0;
};

// The command's values arrive in onSetCmdValues as an IContainer, the form that the
// AdditionalCmdMarshallingFn registered with the same command type produces from a Variant.
class IAdditionalCmdBasic {
 public:
  virtual ~IAdditionalCmdBasic() = default;
  virtual core::MotionResult onAdditionalExecute() = 0;
  virtual core::MotionResult onSetCmdValues(const core::cmd::IContainer* data, core::IObj* obj) = 0;
  virtual core::MotionResult onCmdActivate() = 0;
  virtual core::MotionResult onCmdExit() = 0;
};

class IGenericCmdOption {
 public:
  virtual ~IGenericCmdOption() = default;
  virtual core::MotionResult getDuration(core::cmd::CmdOptPermType perm, core::cmd::CmdOptDuration& duration) const = 0;
  // Besides the result code this has two outputs: data is a pointer passed by reference and perm a
  // plain reference, so both can be changed in the caller's variables.
  virtual core::MotionResult prepareStackableCmdOption(core::IObj* obj, const core::cmd::ICmdOptHandler* handler,
                                                       core::cmd::IContainer*& data, core::cmd::CmdOptPermType& perm,
                                                       const core::dia::CmdSourceInfo& source) const = 0;
  virtual core::MotionResult setParameter(const core::cmd::IContainer* data, core::IObjFactory* factory,
                                          const core::IObj* obj, core::dia::IDia* dia) = 0;
  // The container comes back as a pointer to const, so the caller may read the parameters but has
  // to go through setParameter to change them.
  virtual core::MotionResult getParameter(const core::cmd::IContainer*& data) const = 0;
  // The vector holds raw pointers to kernel job objects, not to the SDK's IJobObject. An extension
  // can obtain them by class name from the factory passed in, through
  // SDKObjFactoryImpl::createJobObject.
  virtual std::vector<core::job::IJobObject*> createJobs(core::IObjFactory* factory) const = 0;
  virtual core::cmd::IContainer* getEternalContainer() = 0;
  virtual std::uint32_t getCmdOptExitStrategy() const = 0;
};

// Created by a SysCfgCreateFn. The dirty flag is read and cleared by separate calls, so reading it
// does not reset it.
class ISysCfg {
 public:
  virtual ~ISysCfg() = default;
  virtual bool validate(core::dia::IDia* dia) = 0;
  virtual core::cfg::BackupRestoreResult load(core::dia::IDia& dia, const comm::datalayer::Variant& data) = 0;
  virtual core::cfg::BackupRestoreResult save(core::dia::IDia& dia, const comm::datalayer::Variant& data) = 0;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
};

using JointTrafoCreateFn = std::function<IJointTrafo*()>;
using JobObjectCreateFn = std::function<IJobObject*()>;
using AdditionalCmdCreateFn = std::function<IAdditionalCmdBasic*()>;
using AdditionalCmdMarshallingFn =
    std::function<core::MotionResult(const comm::datalayer::Variant*, core::cmd::IContainer*&)>;
using CmdOptionCreateFn = std::function<IGenericCmdOption*()>;
using CmdOptionMarshallingFn = std::function<core::MotionResult(
    const comm::datalayer::Variant*, core::cmd::IContainer*&, core::cmd::CmdOptPermType&, core::IDiagCollector*)>;
using SysCfgCreateFn = std::function<ISysCfg*()>;

// Stateless forwarders into the kernel.
class KinDataImpl {
 public:
  // The 16 values are returned by value, so the caller's array does not follow later changes of
  // the kinematics' data. To get here from an IObj, convert it with ObjImpl::toIObjKin, then pass
  // the result of ObjKinImpl::getData.
  std::array<double, 16> getIpoPos(const core::data::IKinData& data) const;
  std::array<double, 16> getIpoMcsPos(const core::data::IKinData& data) const;
  std::array<double, 16> getActualPos(const core::data::IKinData& data) const;
  // Takes a reference to an array of exactly 16 doubles, so a shorter array or a bare pointer is
  // rejected at compile time.
  void setIpoPos(core::data::IKinData& data, const double (&values)[16]) const;
  double getPathVel(const core::data::IKinData& data) const;
  double getPathAcc(const core::data::IKinData& data) const;
  double getPathJrk(const core::data::IKinData& data) const;
};

class ObjImpl {
 public:
  // The const and non-const overloads keep constness intact: a const IObj yields only a const
  // IObjKin, from which ObjKinImpl::getData yields only const data, and setIpoPos will not accept
  // that.
  core::IObjKin* toIObjKin(core::IObj& obj) const;
  const core::IObjKin* toIObjKin(const core::IObj& obj) const;
  core::cmd::ICmdFrame* getActiveCommand(core::IObj& obj) const;
  const core::cmd::ICmdFrame* getActiveCommand(const core::IObj& obj) const;
  core::dia::IDia* getDiagnosis(core::IObj& obj) const;
};

class ObjKinImpl {
 public:
  core::data::IKinData* getData(core::IObjKin& kin) const;
  const core::data::IKinData* getData(const core::IObjKin& kin) const;
};

class CmdFrameImpl {
 public:
  std::uint64_t getId(core::cmd::ICmdFrame& frame) const;
  std::uint64_t getId(const core::cmd::ICmdFrame& frame) const;
  std::uint64_t getSubId(core::cmd::ICmdFrame& frame) const;
  std::uint64_t getSubId(const core::cmd::ICmdFrame& frame) const;
};

class SDKDiagnosisImpl {
 public:
  // File, function and line are parameters because the place has to come from the caller; macros
  // such as __FILE__ expanded inside the forwarder would name the forwarder itself.
  core::MotionResult sendDiagnosis(core::dia::IDia& dia, const char* file, const char* function,
                                   std::uint32_t line) const;
  // The text reaches the diagnosis as the argument of "%s", never as a format.
  core::MotionResult setNewDiag(core::dia::IDia& dia, std::uint32_t mainCode, std::uint32_t detailedCode,
                                const core::dia::CmdSourceInfo& source, const char* file, const char* function,
                                std::uint32_t line, const char* text) const;
  // Differs from the overload above only in the fourth argument, an object address as text instead
  // of a CmdSourceInfo; that argument's type selects the overload.
  core::MotionResult setNewDiag(core::dia::IDia& dia, std::uint32_t mainCode, std::uint32_t detailedCode,
                                const char* objectAddress, const char* file, const char* function,
                                std::uint32_t line, const char* text) const;
};

class SDKJobListImpl {
 public:
  // The callable is taken by value and may run after this call has returned, so it should not
  // capture references to the caller's locals.
  core::MotionResult addJob(core::job::IJobList& list, std::function<core::job::JobResult()> job, const char* name,
                            unsigned int sectionId) const;
};

class SDKJobObjImpl {
 public:
  core::job::OptMetaInfo getCmdOptMetaInfo(const core::job::IJobObject& job) const;
  core::MotionResult setJobData(core::job::IJobObject& job, const core::cmd::IContainer* data) const;
  // Takes the pointer by reference, so the caller must pass its own pointer variable and not a
  // temporary. Other copies of the pointer are not updated and must not be used afterwards.
  void deleteJobObject(core::job::IJobObject*& job) const;
};

class SDKObjFactoryImpl {
 public:
  // out is null when the factory answers a failure.
  core::MotionResult createJobObject(const core::IObjFactory& factory, const char* className,
                                     core::job::IJobObject*& out) const;
};

class SDKJobSectionImpl {
 public:
  // Null for a section outside the enumeration.
  const core::job::IJobSection* getJobSection(JobSection section) const;
  // Gives a section as a number, the form SDKJobListImpl::addJob takes, whereas the data handler
  // calls take the IJobSection pointer.
  std::uint32_t getId(const core::job::IJobSection& section) const;
};

class SDKJobDataHandlerImpl {
 public:
  // The container is passed as pointer to const, while registerPublishMutable takes a non-const
  // reference and so has no null case. The two read forms differ in the same way in the constness
  // of the container they yield.
  core::MotionResult registerPublish(core::job::IJobDataHandler& h, unsigned long dataId,
                                     const core::job::IJobSection* section, const char* publisher,
                                     const core::cmd::IContainer* container) const;
  core::MotionResult registerRead(core::job::IJobDataHandler& h, unsigned long dataId,
                                  const core::job::IJobSection* section, core::job::SectionMatchMode mode,
                                  const char* reader, const core::cmd::IContainer*& container) const;
  // Unlike registerRead it takes no reader name; dataId, section and match mode alone select the
  // data, and the container pointer is the output.
  core::MotionResult readWhenAvailable(core::job::IJobDataHandler& h, unsigned long dataId,
                                       const core::job::IJobSection* section, core::job::SectionMatchMode mode,
                                       const core::cmd::IContainer*& container) const;
  core::MotionResult registerPublishMutable(core::job::IJobDataHandler& h, unsigned long dataId,
                                            const core::job::IJobSection* section, const char* publisher,
                                            core::cmd::IContainer& container) const;
  core::MotionResult registerReadMutable(core::job::IJobDataHandler& h, unsigned long dataId,
                                         const core::job::IJobSection* section, core::job::SectionMatchMode mode,
                                         const char* reader, core::cmd::IContainer*& container) const;
};

}  // namespace motion::sdk::v1

namespace motion::core {

// Result codes of the object factory library and the command library.
inline constexpr MotionResult SDK_OBJ_FACTORY_OK = 0x150000u;
// Failures have F as top hex digit and keep their library's number below it: 0xF0110016 carries
// 0x11 in bits 16 to 23, like SDK_CMD_OK (0x110000), and 0x16 in the low 16 bits. Success is not
// zero and differs per library, so comparing a result with 0 or with the other library's OK value
// gives a wrong answer.
inline constexpr MotionResult SDK_OBJ_FACTORY_FAILED = 0xF0150001u;
inline constexpr MotionResult SDK_CMD_OK = 0x110000u;
inline constexpr MotionResult SDK_CMD_INVALID_PARAM = 0xF011000Fu;
inline constexpr MotionResult SDK_CMD_NO_FACTORY = 0xF0110011u;
inline constexpr MotionResult SDK_CMD_CREATE_FAILED = 0xF0110016u;
inline constexpr MotionResult SDK_CMD_NO_SCHEMA = 0xF011001Du;

// The public functions are virtual, so an extension reaches them through the object's vtable;
// changing their order or signatures breaks extensions built against the earlier layout. The
// creators passed in are std::function objects holding extension code, so they must be withdrawn
// before the extension's library is unloaded.
class SdkInterfaceImpl final {
 public:
  // None of the four is owned; each may be null (its registrations are then refused).
  SdkInterfaceImpl(IObjFactory* objFactory, cmd::IGenericCmdFactory* cmdFactory,
                   cmd::IGenericCmdOptionFactory* optionFactory, cfg::IExtCfgMgr* extCfgMgr)
      : m_objFactory(objFactory),
        m_genericCmdFactory(cmdFactory),
        m_genericCmdOptionFactory(optionFactory),
        m_extCfgMgr(extCfgMgr) {}
  virtual ~SdkInterfaceImpl() = default;

  // Class names are the key here and for job objects, and both end up in the object factory; the
  // ObjFactoryType passed to the private helpers tells the two kinds apart.
  virtual MotionResult registerJointTrafo(const char* className, sdk::v1::JointTrafoCreateFn creator);
  virtual MotionResult unregisterJointTrafo(const char* className);
  virtual MotionResult registerJobObject(const char* className, sdk::v1::JobObjectCreateFn creator);
  virtual MotionResult unregisterJobObject(const char* className);
  // Needs a pair of functions: the creator makes the command object, and the marshalling function
  // turns a Variant into the container that the object understands. The CmdTypeID is the key for
  // unregisterCommand.
  virtual MotionResult registerAdditionalCommand(const cmd::CmdTypeID& type, sdk::v1::AdditionalCmdCreateFn creator,
                                                 sdk::v1::AdditionalCmdMarshallingFn marshalling,
                                                 const std::string& schemaFile, const std::string& description,
                                                 const std::string& descriptionUrl);
  virtual MotionResult unregisterCommand(const cmd::CmdTypeID& type);
  virtual MotionResult registerGenericCmdOption(const cmd::CmdTypeID& type, sdk::v1::CmdOptionCreateFn creator,
                                                sdk::v1::CmdOptionMarshallingFn marshalling,
                                                const std::vector<std::string>& jobNames,
                                                const std::string& schemaFile, const std::string& description,
                                                const std::string& descriptionUrl,
                                                const std::vector<cmd::CmdOptPermType>& permTypes);
  virtual MotionResult unregisterCommandOption(const cmd::CmdTypeID& type);
  // There is no name or type to serve as key, so the returned id is the only way to withdraw the
  // entry with unregisterSysCfg, and the caller has to keep it.
  virtual std::uint64_t registerSysCfg(sdk::v1::SysCfgCreateFn creator);
  virtual bool unregisterSysCfg(std::uint64_t id);
  // This and the accessors below return addresses of members, so the caller must not delete them.
  virtual const sdk::v1::KinDataImpl* getCoreKinDataIf() const { return &m_kinData; }
  virtual const sdk::v1::ObjImpl* getCoreObjIf() const { return &m_obj; }
  virtual const sdk::v1::ObjKinImpl* getCoreObjKinIf() const { return &m_objKin; }
  virtual const sdk::v1::CmdFrameImpl* getCoreCmdFrameIf() const { return &m_cmdFrame; }
  virtual const sdk::v1::SDKJobListImpl* getCoreJobListIf() const { return &m_jobList; }
  virtual const sdk::v1::SDKJobObjImpl* getCoreJobObjectIf() const { return &m_jobObj; }
  virtual const sdk::v1::SDKDiagnosisImpl* getCoreDiaIf() const { return &m_dia; }
  virtual const sdk::v1::SDKObjFactoryImpl* getCoreObjFactoryIf() const { return &m_objFactoryIf; }
  virtual const sdk::v1::SDKJobSectionImpl* getCoreJobSectionIf() const { return &m_jobSection; }
  virtual const sdk::v1::SDKJobDataHandlerImpl* getCoreJobDataHandlerIf() const { return &m_jobDataHandler; }

 private:
  // Takes ownership of the prototype through the unique_ptr, so the caller no longer holds it
  // after the call, whatever the result. Hidden visibility keeps the symbol out of the shared
  // library's exports, so extensions cannot link to it.
  [[gnu::visibility("hidden")]] MotionResult registerInObjFactory(const char* className,
                                                                 std::unique_ptr<IAmCreatable> prototype,
                                                                 ObjFactoryType type);
  [[gnu::visibility("hidden")]] MotionResult unregisterFromObjFactory(const char* className, ObjFactoryType type);
  // One prototype from the extension's creator, wrapped in its adapter.
  template <class Adapter, class CreateFn>
  [[gnu::visibility("hidden")]] MotionResult registerSdkPrototype(const char* className, CreateFn creator, ObjFactoryType type);

  // The four raw pointers to kernel objects are borrowed, so those objects must outlive this one;
  // the accessors between them are held by value and need no cleanup.
  IObjFactory* m_objFactory;
  sdk::v1::KinDataImpl m_kinData;
  sdk::v1::ObjImpl m_obj;
  sdk::v1::ObjKinImpl m_objKin;
  sdk::v1::CmdFrameImpl m_cmdFrame;
  cmd::IGenericCmdFactory* m_genericCmdFactory;
  cmd::IGenericCmdOptionFactory* m_genericCmdOptionFactory;
  sdk::v1::SDKDiagnosisImpl m_dia;
  sdk::v1::SDKJobListImpl m_jobList;
  sdk::v1::SDKJobObjImpl m_jobObj;
  sdk::v1::SDKObjFactoryImpl m_objFactoryIf;
  sdk::v1::SDKJobSectionImpl m_jobSection;
  sdk::v1::SDKJobDataHandlerImpl m_jobDataHandler;
  cfg::IExtCfgMgr* m_extCfgMgr;
};

}  // namespace motion::core
