#pragma once
// Motion objects as the kernel's execution, preparation and command
// interface reach them. Defaults answer for objects without a command
// buffer or without a part of their own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "motion/core/cfg/axs_category.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"

namespace motion::core {
class ITiming;
namespace dia {
class IDia;
enum class CmdSourceType : std::uint32_t;
}  // namespace dia
namespace cfg {
class IAxsCfg;
class IKinCfg;
class ICfgBase;
class RTDataMgr;
class SysCfgFlatItems;
}  // namespace cfg
namespace data {
class IAxsData;
class IKinData;
}  // namespace data

class IObjAxs;
class IObjKin;
class IObjMaster;
class IObjSlave;
class IAxisProfileAdapter;
class IContainer;
class LookAhead;
class AxsCapabilityMgr;
class KinCapabilityMgr;
namespace statemachine::kin {
class IStateKin;
}
namespace statemachine::axs {
class IStateAxs;
}
namespace dia {
struct CmdSourceInfo;
}
namespace cmd {
class ICmd;
class ICmdFrame;
class ICmdOptHandler;
class IGenericCmdOptionFactory;
class CmdTripleSlot;
enum class CmdState : std::uint32_t;
}  // namespace cmd

// A preparation pass of an object that wants another pass soon.
inline constexpr MotionResult OBJ_PREPARE_AGAIN = 0x140001;

class IObj {
 public:
  virtual ~IObj() = default;
  // True when the object is inconsistent; every finding is reported.
  virtual bool checkConsistency() { return true; }
  virtual MotionResult init(std::function<void()> gcTrigger, cfg::RTDataMgr* rtDataMgr, cfg::SysCfgFlatItems* sysCfg,
                            cmd::IGenericCmdOptionFactory* optFactory) {
    (void)gcTrigger;
    (void)rtDataMgr;
    (void)sysCfg;
    (void)optFactory;
    return 0xF0140002;
  }
  // The preparation thread's pass over the object's buffered commands.
  virtual MotionResult prepare() { return 0x140000; }
  virtual MotionResult determineState() { return 0x140000; }
  virtual MotionResult execute() { return 0x140000; }
  // An object that does not answer is never taken as reset on a guess.
  virtual MotionResult reset() { return 0xF0100006; }
  // Queues a command and gives its id; an object without a command buffer refuses.
  virtual MotionResult addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
    (void)source;
    (void)command;
    (void)cmdId;
    return 0xF0140002;
  }
  virtual cmd::ICmdFrame* getActiveCommand() const { return nullptr; }
  virtual cmd::ICmdFrame* getPrepareCommand() const { return nullptr; }
  virtual ObjectType getObjectType() const = 0;
  // The object as master of others and as slave of others; null without.
  virtual IObjMaster* getMaster() { return nullptr; }
  virtual IObjSlave* getSlave() { return nullptr; }
  virtual void setCycleTime(double seconds) { (void)seconds; }
  // Seconds; an object without a cycle of its own keeps the default cycle.
  virtual double getCycleTime() const { return 0.002; }
  // Ticks and command ids; 0 for an object without a command buffer.
  virtual std::uint64_t getExecTick() const { return 0; }
  virtual std::uint64_t getPrepTick() const { return 0; }
  virtual std::uint64_t getExecCmdID() const { return 0; }
  virtual std::uint64_t getPrepStartCmdID() const { return 0; }
  virtual std::uint64_t getPrepFinishCmdID() const { return 0; }
  // The source of the executing command; without one NOT_INIT, 0 and "NO_CMD".
  virtual dia::CmdSourceType getExecCmdSrcType() const { return dia::CmdSourceType{}; }
  virtual std::uint32_t getExecCmdSrcLine() const { return 0; }
  // Valid until the calling thread asks again.
  virtual const char* getExecCmdSrcName() const { return "NO_CMD"; }
  // The address of the object's error level; readers keep it.
  virtual const std::atomic<ErrLevel>* getErrLevel() const = 0;
  // Raises the level (NONE clears it); true when the level changed.
  virtual bool setErrLevel(ErrLevel level, bool force) = 0;
  virtual dia::IDia* getDiagnosis() = 0;
  virtual std::string getStateString() const { return std::string(); }
  // The object's execution time, measured around execute() by the cycle's
  // sequence while the system configuration switches time measurement on;
  // null for an object that keeps none.
  virtual ITiming* getTiming() { return nullptr; }
  virtual cmd::ICmdOptHandler* getCmdOptHandler() { return nullptr; }
  virtual bool errorReactionFinished() const { return true; }
  virtual void triggerCmdGarbargeCollection() {}
  virtual cfg::ICfgBase* getCfg() { return nullptr; }
  virtual IObjAxs* toIObjAxs() = 0;
  virtual const IObjAxs* toIObjAxs() const { return const_cast<IObj*>(this)->toIObjAxs(); }
  virtual IObjKin* toIObjKin() = 0;
  virtual const IObjKin* toIObjKin() const { return const_cast<IObj*>(this)->toIObjKin(); }
  // Ends an additional command in its slot; the given object's name stands
  // in the trace of a failed exit.
  virtual MotionResult pushAdditionalCmdToGarbageList(cmd::ICmdFrame* frame, IObj* object) {
    (void)frame;
    (void)object;
    return 0xF0140002;
  }
  // The five additional slots, empty ones null.
  virtual std::vector<cmd::ICmdFrame*> getActiveAdditionalExecCmds() const {
    return std::vector<cmd::ICmdFrame*>(5, nullptr);
  }
  virtual cmd::CmdState getCmdState(std::uint64_t cmdId) const {
    (void)cmdId;
    return cmd::CmdState{};
  }
  virtual void copyRTData() {}
  virtual LookAhead* getLookAhead() { return nullptr; }
  virtual void setRemainingCycleTime(double seconds) { (void)seconds; }
  virtual double getRemainingCycleTime() const { return 0.0; }
  virtual MotionResult insertBefore(cmd::ICmdFrame* frame, cmd::ICmd* command) {
    (void)frame;
    (void)command;
    return 0xF0140002;
  }
  virtual MotionResult registerInterfaceOutputs(cmd::ICmd* command) {
    (void)command;
    return 0x140000;
  }
  virtual double getIpoVel() const { return 0.0; }
  virtual cmd::ICmdFrame* getNextPrepared() const { return nullptr; }
  virtual cmd::ICmdFrame* getNewestCmdInPrepBuffer() const { return nullptr; }
  virtual std::uint64_t getPrepTickLH() const { return 0; }
  virtual cmd::ICmdFrame* getActiveAdditionalExecCmdFromSlot(std::uint32_t slot) const {
    (void)slot;
    return nullptr;
  }
  // The look-ahead queues commands it needs prepared further, nearest last.
  virtual MotionResult addToPrepareList(const std::vector<cmd::ICmd*>& cmds, std::uint32_t level) {
    (void)cmds;
    (void)level;
    return 0xF0140002;
  }
  // An object that does not answer is never taken as ready on a guess.
  virtual MotionResult prepareForRunning() { return 0xF0100006; }
  virtual std::uint64_t getNewestAddedCmdID() const { return 0; }
  virtual std::uint64_t getNumberOfPrepBufferCmds() const { return 0; }
  virtual MotionResult renameObject(const char* newName) {
    (void)newName;
    return 0xF0140002;
  }
  virtual void clearRTMemory() {}
  virtual void unregisterDataProviders() {}
  virtual const std::string& getObjectURI() const {
    static const std::string none;
    return none;
  }
  virtual cmd::ICmdOptHandler* getCmdOptHandler() const { return nullptr; }
  virtual void initActivatedCmd() {}
  virtual bool testLookaheadThreshold(std::size_t count) {
    (void)count;
    return false;
  }
  // The hand-over of non-buffered commands; only a kinematics has one.
  virtual cmd::CmdTripleSlot* getCmdTripleSlot() { return nullptr; }
  virtual void clearIpoVel() {}
};

class IObjAxs {
 public:
  virtual ~IObjAxs() = default;
  virtual data::IAxsData* getData() = 0;
  virtual const data::IAxsData* getData() const { return const_cast<IObjAxs*>(this)->getData(); }
  virtual cfg::IAxsCfg* getAxsCfg() = 0;
  virtual const cfg::IAxsCfg* getAxsCfg() const { return const_cast<IObjAxs*>(this)->getAxsCfg(); }
  // Null for an axis without a drive adapter.
  virtual IAxisProfileAdapter* getAxisProfileAdapter() { return nullptr; }
  // Kinematics and gantry couplings; with add false only the test. On a
  // real add the axis starts its slave command. An axis that cannot be
  // coupled refuses.
  virtual MotionResult addToKinMaster(IObjKin* kin, const std::string& axisName, const std::string& kinName,
                                      bool add) {
    (void)kin;
    (void)axisName;
    (void)kinName;
    (void)add;
    return 0xF0100006;
  }
  virtual MotionResult addToGantryMaster(IObjAxs* master, const std::string& masterName, const IContainer* data,
                                         bool add) {
    (void)master;
    (void)masterName;
    (void)data;
    (void)add;
    return 0xF0100006;
  }
  // Sync coupling: the slave reads the master's values from then on and,
  // with add, the master counts it.
  virtual MotionResult addToSyncMaster(IObjAxs* master, const std::string& masterName, bool add) {
    (void)master;
    (void)masterName;
    (void)add;
    return 0xF0100006;
  }
  virtual MotionResult addKinSlaveCommand() { return 0xF0100006; }
  // Negative when the axis has no master of that kind.
  virtual MotionResult removeFromKinMaster() { return 0xF0100006; }
  virtual MotionResult removeFromGantryMaster() { return 0xF0100006; }
  virtual MotionResult removeFromSyncMaster(IObjAxs* master) {
    (void)master;
    return 0xF0100006;
  }
  virtual MotionResult removeFromAllSyncMasters() { return 0xF0100006; }
  virtual MotionResult addGantrySlaveCommand(const IContainer* data) {
    (void)data;
    return 0xF0100006;
  }
  // With activate the emergency stop becomes the active command at once.
  virtual MotionResult addEStopCommand(bool activate) {
    (void)activate;
    return 0xF0100006;
  }
  virtual IObj* toIObj() = 0;
  virtual const IObj* toIObj() const { return const_cast<IObjAxs*>(this)->toIObj(); }
  // What the state nodes read of an axis. Idle only for an axis that can tell.
  virtual bool axisStopped() { return false; }
  virtual statemachine::axs::IStateAxs* getStm() { return nullptr; }
  // 0x140000 when the axis fits its configured type; an axis that cannot
  // tell is refused.
  virtual MotionResult checkAxisType() { return 0xF0100006; }
  // Null for an axis without a capability table.
  virtual const AxsCapabilityMgr* getCapabilityMgr() const { return nullptr; }
  virtual double getEffectiveExtrapolationTime() const { return 0.0; }
  // UNDEFINED for an axis that has no category of its own.
  virtual cfg::AxsCategory getAxsCategory() const { return cfg::UNDEFINED; }
  // Takes over what the given configuration holds.
  virtual void setAxsCfg(const cfg::IAxsCfg* config) { (void)config; }
  virtual bool getRTStateProviderEnabled() const { return false; }
  // Whether this cycle's cyclic status record was written.
  virtual bool isRTStateCopyEnabled() const { return false; }
  virtual double getEffectiveExtrapolationOperationModeSwitchTime() const { return 0.0; }
  // While the drive switches its operation mode: firstCycle in the switch's
  // first cycle. An axis without actual values refuses.
  virtual MotionResult extrapolateOpModeSwitch(bool firstCycle) {
    (void)firstCycle;
    return 0xF0100006;
  }
};

class IObjKin {
 public:
  virtual ~IObjKin() = default;
  virtual data::IKinData* getData() = 0;
  virtual cfg::IKinCfg* getKinCfg() = 0;
  // The command of additional slot 0 takes over the primary execution.
  virtual MotionResult putAdditionalExecCmdIntoPrimaryExecution() { return putAdditionalExecCmdIntoPrimaryExecution(0); }
  // Kinematics keep their additional commands until they run out.
  virtual MotionResult clearAdditionalExecCmds(std::list<cmd::ICmdFrame*>& frames) {
    (void)frames;
    return 0xF0140002;
  }
  virtual bool isEnabled() const { return false; }
  virtual void setEnable(bool enabled) { (void)enabled; }
  virtual IObj* toIObj() = 0;
  virtual const IObj* toIObj() const { return const_cast<IObjKin*>(this)->toIObj(); }
  // At rest with nothing pending; a kinematics that cannot tell is not.
  virtual bool kinStopped() { return false; }
  virtual statemachine::kin::IStateKin* getStm() { return nullptr; }
  // The boot's reset: the group state DISABLED, then the object's reset.
  virtual MotionResult resetAndDisable() { return toIObj() != nullptr ? toIObj()->reset() : 0xF0100006; }
  // The high-priority preparation's pass over the non-buffered commands.
  virtual MotionResult highPrioPrepare() { return 0x140000; }
  virtual MotionResult addCommandNonBuffered(const dia::CmdSourceInfo& source, cmd::ICmd* command,
                                             std::uint64_t& cmdId) {
    (void)source;
    (void)command;
    (void)cmdId;
    return 0xF0140002;
  }
  virtual MotionResult resetFirstStep() { return 0xF0100006; }
  virtual MotionResult putAdditionalExecCmdIntoPrimaryExecution(std::uint32_t slot) {
    (void)slot;
    return 0xF0140002;
  }
  virtual const data::IKinData* getData() const { return const_cast<IObjKin*>(this)->getData(); }
  virtual const cfg::IKinCfg* getKinCfg() const { return const_cast<IObjKin*>(this)->getKinCfg(); }
  // Null for a kinematics without a capability table.
  virtual const KinCapabilityMgr* getCapabilityMgr() const { return nullptr; }
};

}  // namespace motion::core
