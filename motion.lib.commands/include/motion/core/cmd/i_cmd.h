#pragma once
// Commands, their frames, buffers, option handlers and factories as the
// kernel calls them. The command library implements them; only the
// operations the kernel uses stand here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"

namespace comm::datalayer {
class Variant;
}

namespace motion::core {
class IDiagCollector;
class IObjFactory;
class IObj;
class IObjAxs;
namespace job {
class IJobDataHandler;
class IJobObject;
enum OptMetaInfo : std::uint32_t;
}  // namespace job
class IContainer;
}  // namespace motion::core

namespace motion::core::cmd {

using CmdResult = MotionResult;
// Handle of a command type in the option relations.
using CmdUniqueTypeId = std::uint64_t;
inline constexpr std::uint32_t CMD_NO_SLOT_ID = 0xFFFFFFFFu;
// Preparation level that asks for complete preparation.
inline constexpr std::uint32_t CMD_PREP_LEVEL_LAST_SECTION = static_cast<std::uint32_t>(-2);

class ICmdFrame;
class IGenericCmdOptionFactory;
using ::motion::core::IContainer;

namespace axs {
class IAxsCmd;
}
namespace kin {
class IKinCmd;
}

// The command's whole contract with the kernel and the buffer, in slot order.
class ICmd {
 public:
  virtual ~ICmd() = default;
  virtual CmdResult init(const dia::CmdSourceInfo& source) = 0;
  virtual CmdResult prepare(std::uint32_t level) = 0;
  virtual CmdResult execute() = 0;
  virtual CmdResult executeRecursive() = 0;
  virtual CmdResult checkObjectState() = 0;
  virtual CmdState getState() const = 0;
  virtual CmdResult setCmdStateInBuffer() = 0;
  virtual CmdResult setCmdStateDone() = 0;
  virtual CmdResult setCmdStateAborted() = 0;
  virtual CmdResult mayBeDeleted() const = 0;
  virtual ICmdFrame* getFrame() const = 0;
  virtual void setFrame(ICmdFrame* frame) = 0;
  virtual bool isBuffered() const = 0;
  virtual CmdResult isAllowed() = 0;
  virtual CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                                 bool buffered) = 0;
  virtual job::IJobDataHandler* getJobDataHandler() const = 0;
  virtual CmdResult registerObjInterfaces() = 0;
  virtual CmdResult addJob(job::IJobObject* object) = 0;
  virtual bool isResetCmd() const = 0;
  virtual bool isAbortCmd() const = 0;
  virtual void setRecursiveCall() = 0;
  virtual bool isRecursiveCall() const = 0;
  virtual std::vector<std::string> getJobObjectStrings() const = 0;
  virtual job::IJobObject* getJobObject(const char* typeName) const = 0;
  virtual const char* getPreparationLevel() const = 0;
  virtual std::uint32_t getPrepLevel() const = 0;
  virtual axs::IAxsCmd* toIAxsCmd() = 0;
  virtual const axs::IAxsCmd* toIAxsCmd() const = 0;
  virtual kin::IKinCmd* toIKinCmd() = 0;
  virtual const kin::IKinCmd* toIKinCmd() const = 0;
  virtual CmdResult onCmdExit() = 0;
  virtual CmdResult onCmdActivate() = 0;
  virtual bool isAdditional() const = 0;
  virtual CmdResult additionalExecute() = 0;
  virtual const char* getCmdName() const = 0;
  virtual std::uint64_t getUniqueTypeId() const = 0;
  virtual std::string getCmdOptString() const = 0;
  virtual void setCmdOptString(const std::string& options) = 0;
  virtual const std::vector<job::IJobObject*>& getJobObjectVec() const = 0;
  virtual void onCmdStateChanged(const ICmdFrame& frame, CmdState previous) = 0;
  virtual CmdResult setPrepLevel(std::uint32_t level, std::int32_t offset) = 0;
  virtual std::uint32_t getCmdSlotID() const = 0;
  virtual job::IJobObject* getJobObjectWithIndex(const char* typeName, std::uint32_t index) const = 0;
  virtual CmdResult preExecute() = 0;
  virtual CmdResult setCmdStatePrepared() = 0;
};

enum class CmdFrameFlags : std::uint32_t {
  PRE_WAIT_ACTIVE = 0,
  CONTOUR_END = 1,
};

// The frame carries the command's state; the state word is read from other
// threads (preparation, data layer) while the cycle writes it, so frames
// keep it atomic (acquire/release).
class ICmdFrame {
 public:
  virtual ~ICmdFrame() = default;
  virtual ICmd* getCommand() = 0;
  virtual std::uint64_t getId() const = 0;
  virtual ICmdFrame* getNext() = 0;  // the older neighbour
  virtual ICmdFrame* getPrev() = 0;  // the newer neighbour
  virtual void setSourceInfo(dia::CmdSourceType type, const char* name, std::uint32_t number) = 0;
  virtual dia::CmdSourceInfoInternal getSourceInfo() const = 0;
  virtual CmdState getCmdState() const = 0;
  virtual void setCmdState(CmdState state) = 0;
  virtual bool getCmdFrameFlag(CmdFrameFlags flag) const = 0;
  virtual void setCmdFrameFlag(CmdFrameFlags flag, bool value) = 0;
  virtual std::uint64_t getSubId() const = 0;
  virtual std::uint64_t getOtherParentCmdId() const = 0;
  virtual void setSubId(std::uint64_t id) = 0;
  virtual void setOtherParentCmdId(std::uint64_t id) = 0;
};

class ICmdBuffer {
 public:
  virtual ~ICmdBuffer() = default;
  virtual CmdResult init(std::uint32_t executedFramesKept) = 0;
  virtual CmdResult addCommandToPreparation(ICmd* cmd) = 0;
  virtual CmdResult addCommandToExecution(ICmd* cmd, ICmdFrame*& frame) = 0;
  virtual CmdResult addCommandToExecutionWithFrame(ICmd* cmd, ICmdFrame* frame, bool keepId) = 0;
  virtual ICmdFrame* addCommandToExecution(ICmdFrame* frame) = 0;
  virtual ICmdFrame* getOldestUnprepared() = 0;
  virtual bool applyChanges(ICmdFrame*& frame) = 0;
  virtual ICmdFrame* getOlder(const ICmdFrame* frame) const = 0;
  virtual ICmdFrame* getNewer(const ICmdFrame* frame) const = 0;
  virtual void garbageCollection() = 0;
  virtual void setGCTrigger(std::function<void()> trigger) = 0;
  virtual ICmdFrame* getNextPrepared() const = 0;
  virtual void movePreparedToExecList() = 0;
  virtual bool gotNonBufferedCmd() = 0;
  // The forms without slot use slot 0.
  virtual CmdResult addCommandToAdditionalExecution(ICmd* cmd, ICmdFrame* frame) = 0;
  virtual CmdResult applyAdditionalChanges(ICmdFrame*& frame) = 0;
  virtual ICmd* getAdditionalCmdPrep() = 0;
  virtual CmdResult pushToGarbageList(ICmdFrame* frame) = 0;
  virtual ICmdFrame* getFirstGarbageCmd() const = 0;
  virtual CmdResult insertBefore(ICmdFrame* frame, ICmd* cmd) = 0;
  virtual ICmdFrame* getNewestPrepCmd() const = 0;
  virtual CmdResult addCommandToAdditionalExecution(std::uint32_t slot, ICmd* cmd, ICmdFrame* frame) = 0;
  virtual CmdResult applyAdditionalChanges(std::uint32_t slot, ICmdFrame*& frame) = 0;
  virtual ICmd* getAdditionalCmdPrep(std::uint32_t slot) = 0;
  virtual std::uint64_t getCmdCntInPrepBuffer() const = 0;
};

class ICmdOptHandler;

// For how many commands an option stays in force.
enum class CmdOptDuration : std::uint32_t {
  NO_CMD = 0,
  NEXT_CMD = 1,
  NEXT_TWO_CMDS = 2,
  PERMANENT = 3,
  ETERNAL = 4,
};

// An option as the kernel and the option handler see it, in slot order.
class ICmdOption {
 public:
  virtual ~ICmdOption() = default;
  virtual CmdResult setDuration(CmdOptPermType permanence) = 0;
  virtual CmdOptDuration getDuration() const = 0;
  virtual bool isRelevant(CmdUniqueTypeId type) const = 0;
  virtual CmdResult addToCommand(ICmd* cmd, job::OptMetaInfo metaInfo) const = 0;
  virtual CmdResult setParameter(const IContainer* data, const IObj* obj, dia::IDia* dia) = 0;
  virtual CmdResult getParameter(const IContainer*& data) = 0;
  virtual void createActivationString() = 0;
  virtual const std::string& getActivationString() const = 0;
  virtual const CmdTypeID& getTypeId() const = 0;
  virtual IContainer* getEternalContainer(IObj* obj) = 0;
  virtual CmdResult prepareStackableCmdOption(IObj* obj, const ICmdOptHandler* handler, IContainer*& data,
                                              CmdOptPermType& perm, const dia::CmdSourceInfo& source) const = 0;
  virtual std::uint32_t getCmdOptExitStrategy() = 0;
};

class ICmdOptHandler {
 public:
  virtual ~ICmdOptHandler() = default;
  // Empties `option` when it takes the option over; on a refusal the
  // option stays with the caller.
  virtual CmdResult insertOption(const std::string& name, std::unique_ptr<ICmdOption>& option) = 0;
  virtual CmdResult removeOption(const std::string& name) = 0;
  virtual CmdResult addToCommand(ICmd* cmd) = 0;
  virtual CmdResult resetAllCmdOptions() = 0;
  virtual CmdResult getDataOfOption(const std::string& name, const IContainer*& data) = 0;
  virtual CmdResult getDataOfOption(const std::string& name, const IContainer*& data, CmdOptPermType type) = 0;
  virtual std::string getCmdOptString() const = 0;
  virtual void increaseCOSVersion(kin::CmdTargetCOS cos) = 0;
  virtual CmdResult init(IGenericCmdOptionFactory* factory, IObj* obj) = 0;
  virtual CmdResult gcTrigger() = 0;
  virtual CmdResult prepareAllEternalCmdOptBeforeRunning() = 0;
  virtual CmdResult removeOptionWithoutExit(const std::string& name) = 0;
};

template <ObjectType T>
class CmdGeneric;
using AxsCmdCreatorFn = std::function<CmdResult(IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*&, std::string&)>;
using KinCmdCreatorFn =
    std::function<CmdResult(IObjFactory&, bool, CmdGeneric<ObjectType::Kinematics>*&, std::string&)>;
using CmdMarshallingFn = std::function<CmdResult(const comm::datalayer::Variant*, IContainer*&, bool&)>;
using CmdRegisterCb = std::function<bool(const std::string&, const CmdTypeID&, bool)>;

// The registry of the commands that motion extensions add.
class IGenericCmdFactory {
 public:
  enum CmdRegBuffType : std::uint32_t {
    CmdRegBuffered = 1,
    CmdRegNonBuffered = 2,
    CmdRegBufferedAndNonBuffered = 3,
  };
  // ERR_INVALID_PARAMS for a null object factory or an empty callback.
  static CmdResult create(IObjFactory* objFactory, const CmdRegisterCb& callback, IGenericCmdFactory*& factory);

  virtual ~IGenericCmdFactory() = default;
  virtual CmdResult registerCmd(const CmdTypeID& type, AxsCmdCreatorFn creator, CmdMarshallingFn marshalling,
                                CmdRegBuffType bufferedType, const std::vector<std::string>& groups,
                                const std::string& schemaPath, const std::string& description,
                                const std::string& descriptionUrl) = 0;
  virtual CmdResult registerCmd(const CmdTypeID& type, KinCmdCreatorFn creator, CmdMarshallingFn marshalling,
                                CmdRegBuffType bufferedType, const std::vector<std::string>& groups,
                                const std::string& schemaPath, const std::string& description,
                                const std::string& descriptionUrl) = 0;
  virtual CmdResult createCmd(const CmdTypeID& type, IObj* obj, bool buffered, ICmd*& cmd,
                              std::string& error) const = 0;
  virtual void deleteCmd(ICmd* cmd) const = 0;
  virtual CmdResult getMarshalling(const CmdTypeID& type, CmdMarshallingFn& marshalling) const = 0;
  virtual CmdResult getBfbs(const CmdTypeID& type, std::string& path) const = 0;
  virtual CmdResult getDescription(const CmdTypeID& type, std::string& text) const = 0;
  virtual CmdResult getDescriptionUrl(const CmdTypeID& type, std::string& text) const = 0;
  virtual std::vector<std::string> getAllCmdNames(ObjectType type) const = 0;
  virtual std::vector<CmdTypeID> getAllCmdsByBufferedType(CmdRegBuffType kind) const = 0;
  virtual ICmd* allocateNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) = 0;
  virtual void deAllocateNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) = 0;
  virtual CmdResult unregisterCmd(const CmdTypeID& type) = 0;
};

class GenericCmdOption;
using CreateCmdOptionFn = std::function<CmdResult(GenericCmdOption*&, std::string&)>;
using CmdOptionMarshallingFn = std::function<CmdResult(const comm::datalayer::Variant*, IContainer*&,
                                                       CmdOptPermType&, IDiagCollector&)>;
using CmdOptionRegisterCb = std::function<CmdResult(const CmdTypeID&, const std::string&, bool)>;

class IGenericCmdOptionFactory {
 public:
  virtual ~IGenericCmdOptionFactory() = default;
  virtual CmdResult registerCmdOption(const CmdTypeID& type, CreateCmdOptionFn create,
                                      CmdOptionMarshallingFn marshalling, const std::vector<std::string>& groups,
                                      const std::string& schemaPath, const std::string& description,
                                      const std::string& descriptionUrl) = 0;
  virtual CmdResult unregisterCmdOption(const CmdTypeID& type) = 0;
  virtual CmdResult createCmdOption(const CmdTypeID& type, ICmdOption*& option, std::string& error) const = 0;
  virtual CmdResult getMarshalling(const CmdTypeID& type, CmdOptionMarshallingFn& marshalling) const = 0;
  virtual CmdResult getBfbs(const CmdTypeID& type, std::string& path) const = 0;
  virtual CmdResult getDescription(const CmdTypeID& type, std::string& text) const = 0;
  virtual CmdResult getDescriptionUrl(const CmdTypeID& type, std::string& text) const = 0;
  virtual std::vector<std::string> getAllCmdOptionNames(ObjectType type) const = 0;
  virtual CmdResult registerCoreCmdOpt() = 0;
  virtual CmdResult registerCmdOption2(const CmdTypeID& type, CreateCmdOptionFn create,
                                       CmdOptionMarshallingFn marshalling, const std::vector<std::string>& groups,
                                       const std::string& schemaPath, const std::string& description,
                                       const std::string& descriptionUrl,
                                       const std::vector<CmdOptPermType>& permTypes) = 0;
  virtual std::vector<std::string> getAllCmdOptionNames(ObjectType type, CmdOptPermType perm) const = 0;
};

namespace axs {
class IAxsCmd {
 public:
  virtual ~IAxsCmd() = default;
  virtual CmdResult resetCmdState() = 0;
  virtual std::uint32_t getCmdType() const = 0;
  virtual ICmd* toICmd() = 0;
  virtual const ICmd* toICmd() const = 0;
  virtual bool deviceHasToFollow() const = 0;
};

// Builds axis commands by type; non-buffered ones once per axis and type.
class IAxsCmdFactory {
 public:
  virtual ~IAxsCmdFactory() = default;
  virtual IAxsCmd* createCommand(std::uint32_t type, const IObjAxs* axis, bool buffered) = 0;
  virtual void deleteCommand(IAxsCmd* cmd) = 0;
  virtual IAxsCmd* allocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) = 0;
  virtual void deAllocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) = 0;
};
}  // namespace axs

namespace kin {
// The coordinate-system changes a command has seen, compared for equality.
struct COSChangeCounter {
  std::uint64_t all = 0;
  std::uint64_t pcs = 0;
  std::uint64_t mcs = 0;
};

enum class CmdFlag : std::uint32_t;
enum class KinCmdType : std::uint32_t;

// What job objects and other commands call on a kinematics command; the job
// operations answer a job result, negative on failure.
class IKinCmd {
 public:
  virtual ~IKinCmd() = default;
  virtual KinCmdType getCmdType() const = 0;
  virtual std::uint32_t runGeometryJobList(double length) = 0;
  virtual std::uint32_t runBwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) = 0;
  virtual std::uint32_t runFwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) = 0;
  virtual ICmd* toICmd() = 0;
  virtual const ICmd* toICmd() const = 0;
  virtual unsigned int getGeometryJobListStart() const = 0;
  virtual std::uint32_t runGeometryJobListReentrant(double length, KinPose& pose, CoordSys cos) = 0;
  virtual COSChangeCounter getCOSChangeCounter() const = 0;
  virtual void setCOSChangeCounter(const COSChangeCounter& counter) = 0;
  virtual std::uint32_t runInsertCmdInitJobList() = 0;
  virtual CmdResult createCopyWithCmdData(IKinCmd*& copy) = 0;
  virtual void setCmdFlag(CmdFlag flag, bool value) = 0;
  virtual bool getCmdFlag(CmdFlag flag) const = 0;
};

// Builds kinematics commands by type (1: the dummy command).
class IKinCmdFactory {
 public:
  virtual ~IKinCmdFactory() = default;
  virtual IKinCmd* createCommand(KinCmdType type, bool buffered) = 0;
  virtual void deleteCommand(IKinCmd* cmd) = 0;
};
}  // namespace kin

}  // namespace motion::core::cmd
