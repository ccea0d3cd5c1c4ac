#pragma once
// Common base of the motion objects: identity (URI, diagnosis), error
// level, ticks and command ids, cycle time and the data providers every
// object offers. Ids, ticks and the error level are atomics: the cycle,
// the preparation thread and command callers all read them.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "motion/core/system/cycle_timing.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/dia.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/exec_source.h"
#include "motion/core/look_ahead.h"
#include "motion/core/obj_helper.h"

namespace motion::core {
namespace cmd {
class CmdTripleSlot;
}
namespace data_mgr {
class IDataProviderMgr;
}
namespace cfg {
class RTDataMgr;
}

inline constexpr MotionResult OBJ_OK = 0x140000;
inline constexpr MotionResult OBJ_ERR_GENERAL = 0xF0140002;
inline constexpr MotionResult OBJ_ERR_ERROR_STATE = 0xF014000A;
inline constexpr MotionResult OBJ_ERR_OUT_OF_MEMORY = 0xF014000B;
inline constexpr MotionResult OBJ_ERR_INVALID_NAME = 0xF014000C;
inline constexpr MotionResult OBJ_STS_MORE_PENDING = 0x140001;
inline constexpr MotionResult OBJ_STS_PRE_WAIT_ONLY = 0x140002;
inline constexpr MotionResult OBJ_STS_MORE_CMDS_REQUIRED = 0x140003;
// Execution repeats in the same cycle with the remaining time.
inline constexpr MotionResult OBJ_REPEAT_IN_CYCLE = 0xFFFFFFFF;
inline constexpr std::uint32_t OBJ_ADDITIONAL_SLOTS = 5;
// Frames of additional commands carry this bit in their id.
inline constexpr std::uint64_t CMD_ID_ADDITIONAL_BIT = 1ULL << 63;

// An object is at rest below 1e-6 of velocity. A velocity that is not a
// finite number is never rest, and is kept out of the comparison, which
// would raise the invalid flag in the cycle.
inline bool velAtRest(double vel) { return std::isfinite(vel) && std::fabs(vel) < 1e-6; }

const char* errLevelToString(ErrLevel level);

namespace cmd {
const char* cmdResultToString(MotionResult result);
}  // namespace cmd

class Obj : public IObj {
 public:
  explicit Obj(ObjectType type);
  ~Obj() override;
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;

  ObjectType getObjectType() const override { return m_type; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  // The address the object's data and the real-time data read the level at.
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_errLevel; }
  // The level only rises until NONE clears it; a compare-and-swap maximum,
  // so a lower level from another thread never overwrites a higher one.
  bool setErrLevel(ErrLevel level, bool force) override;

  std::uint64_t getExecTick() const override { return m_execTick.load(std::memory_order_relaxed); }
  ITiming* getTiming() override { return &m_execTiming; }
  std::uint64_t getPrepTick() const override { return m_prepTick.load(std::memory_order_relaxed); }
  std::uint64_t getPrepTickLH() const override { return m_prepTickLH.load(std::memory_order_relaxed); }
  std::uint64_t getExecCmdID() const override { return m_execCmdId.load(std::memory_order_relaxed); }
  std::uint64_t getPrepStartCmdID() const override { return m_prepStartCmdId.load(std::memory_order_relaxed); }
  std::uint64_t getPrepFinishCmdID() const override { return m_prepFinishCmdId.load(std::memory_order_relaxed); }
  std::uint64_t getNewestAddedCmdID() const override { return m_newestAddedCmdId.load(std::memory_order_relaxed); }

  void setCycleTime(double seconds) override { m_cycleTime.store(seconds, std::memory_order_relaxed); }
  double getCycleTime() const override { return m_cycleTime.load(std::memory_order_relaxed); }
  void setRemainingCycleTime(double seconds) override;
  double getRemainingCycleTime() const override { return m_remainingCycleTime.load(std::memory_order_relaxed); }

  // Wiring after construction: history of 20 executed frames, the garbage
  // trigger, the option handler bound to factory and object.
  MotionResult init(std::function<void()> gcTrigger, cfg::RTDataMgr* rtDataMgr, cfg::SysCfgFlatItems* sysCfg,
                    cmd::IGenericCmdOptionFactory* optFactory) override;
  MotionResult addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) override;
  MotionResult prepare() override;
  MotionResult determineState() override;
  MotionResult execute() override;
  MotionResult reset() override;
  MotionResult addToPrepareList(const std::vector<cmd::ICmd*>& cmds, std::uint32_t level) override;
  cmd::CmdState getCmdState(std::uint64_t cmdId) const override;
  MotionResult pushAdditionalCmdToGarbageList(cmd::ICmdFrame* frame, IObj* object) override;
  void triggerCmdGarbargeCollection() override;

  cmd::ICmdFrame* getActiveCommand() const override { return m_activeFrame.load(std::memory_order_acquire); }
  // May name a frame already collected (compared by address only): a
  // reader outside the preparation thread checks it against the buffer's
  // lists under the buffer's read guard before following it.
  cmd::ICmdFrame* getPrepareCommand() const override { return m_prepareFrame.load(std::memory_order_acquire); }
  std::vector<cmd::ICmdFrame*> getActiveAdditionalExecCmds() const override;
  cmd::ICmdFrame* getActiveAdditionalExecCmdFromSlot(std::uint32_t slot) const override;
  // Readers of other threads (the data table, the state nodes) follow frames
  // only under the buffer's read guard: the collection frees them otherwise.
  cmd::ICmdBuffer* getCmdBuffer() const { return m_cmdBuffer.get(); }
  cmd::ICmdOptHandler* getCmdOptHandler() override { return m_optHandler.get(); }
  cmd::ICmdOptHandler* getCmdOptHandler() const override { return m_optHandler.get(); }
  LookAhead* getLookAhead() override { return &m_lookAhead; }
  cmd::ICmdFrame* getNextPrepared() const override;
  cmd::ICmdFrame* getNewestCmdInPrepBuffer() const override;
  std::uint64_t getNumberOfPrepBufferCmds() const override;
  MotionResult insertBefore(cmd::ICmdFrame* frame, cmd::ICmd* command) override;
  MotionResult registerInterfaceOutputs(cmd::ICmd* command) override;
  // The source of the executing command, from the copy the cycle takes when
  // it activates a frame: no frame is read, so the cycle's own readers never
  // wait for the collection of frames.
  dia::CmdSourceType getExecCmdSrcType() const override;
  std::uint32_t getExecCmdSrcLine() const override;
  // A copy in a buffer of the calling thread: the cycle may change the
  // executing command while the caller reads the name.
  const char* getExecCmdSrcName() const override;

  MotionResult prepareForRunning() override;
  MotionResult renameObject(const char* newName) override;
  void unregisterDataProviders() override;
  const std::string& getObjectURI() const override { return m_uri; }

 protected:
  friend struct ObjTestAccess;
  void initDataProviders(data_mgr::IDataProviderMgr* manager);
  data_mgr::IDataProviderMgr* getDataProviderMgr() const { return m_dataProviderMgr; }
  // The prepared command's frame is the command's (getFrame).
  MotionResult prepareInstantCmd(const dia::CmdSourceInfo& source, cmd::ICmd* command, const char* name,
                                 bool additional);
  // For the checks before a configuration change: false, with the
  // diagnosis "Cmds in prepBuffer: %u", while commands wait for preparation.
  [[gnu::visibility("hidden")]] bool prepBufferEmptyForStop(std::uint32_t mainCode);
  void setExecCmdID(std::uint64_t id) { m_execCmdId.store(id, std::memory_order_relaxed); }
  void setNewestAddedCmdID(std::uint64_t id) { m_newestAddedCmdId.store(id, std::memory_order_relaxed); }
  void setPrepError() { m_prepError.store(true, std::memory_order_release); }

  // Destroys the buffer while the commands it links still exist; derived
  // objects whose commands belong to a factory call it first.
  [[gnu::visibility("hidden")]] void destroyCmdBuffer();
  // Takes a frame waiting in the buffer's hand-over as the active frame.
  [[gnu::visibility("hidden")]] bool takeOverPendingFrame();
  // The active frame and the copy of its source for readers of other threads.
  [[gnu::visibility("hidden")]] void setActiveFrame(cmd::ICmdFrame* frame);
  // A non-buffered command into the buffer's hand-over, its source in the
  // frame before the cycle can take it.
  [[gnu::visibility("hidden")]] cmd::CmdResult handOverNonBuffered(const dia::CmdSourceInfo& source, cmd::ICmd* command, cmd::ICmdFrame*& frame);
  // The frame running in an additional slot (null when empty or slot > 4),
  // and emptying the slot without ending its command.
  cmd::ICmdFrame* getAdditionalFrame(std::uint32_t slot) const {
    return slot < OBJ_ADDITIONAL_SLOTS ? m_additional[slot].load(std::memory_order_acquire) : nullptr;
  }
  void clearAdditionalSlot(std::uint32_t slot) {
    if (slot < OBJ_ADDITIONAL_SLOTS) m_additional[slot].store(nullptr, std::memory_order_release);
  }
  MotionResult initAndRegisterCmdToJdh(const dia::CmdSourceInfo& source, cmd::ICmd* command);
  MotionResult prepareSingleCmd(cmd::ICmdFrame*& frame);
  [[gnu::visibility("hidden")]] bool isInPrepList(const cmd::ICmdFrame* frame) const;
  MotionResult clearFollowLookAheadCmd(std::uint64_t cmdId);
  MotionResult executePrimaryCmd();
  MotionResult executeAdditionalCmds();
  MotionResult handleCmdState(cmd::CmdResult r, cmd::CmdState s);
  MotionResult handleCmdError(cmd::CmdResult r, cmd::CmdState s);
  bool switchCmd(const char* traceText);
  // The diagnosis of a refused hand-over and the end of its frame; the
  // command is the caller's to delete.
  MotionResult errorHandlingAddCmdToAdditionalExecution(cmd::ICmd* command, cmd::CmdResult r);
  void deleteAdditionalExecCommands();
  // A configuration value in its range, checked with the object's diagnosis and type.
  bool isParamRange(const char* name, double value, double min, double max, UnitValueType valueType,
                    cfg::IObjUnitCfg* unitCfg) {
    return ObjHelper::isParamRange(name, value, min, max, &m_dia, m_type, valueType, unitCfg);
  }
  // Fields in the order the object is built; they go in reverse.
  // An error here is what init answers: a half-built object is never set up.
  MotionResult m_constructionResult = OBJ_OK;

 private:
  std::unique_ptr<cmd::ICmdBuffer> m_cmdBuffer;

 protected:
  dia::Dia m_dia;
  dia::CmdSourceInfo m_internalSource{dia::CmdSourceType::KERNEL, 0, nullptr};

 private:
  // Read by state queries from other threads.
  std::atomic<cmd::ICmdFrame*> m_additional[OBJ_ADDITIONAL_SLOTS] = {};
  std::atomic<bool> m_prepError{false};
  std::atomic<ErrLevel> m_errLevel{ErrLevel::NONE};
  std::atomic<cmd::ICmdFrame*> m_activeFrame{nullptr};
  // The active frame's source, for readers of other threads.
  ExecSourceSnapshot m_execSource;

 protected:
  // The system configuration's flat items given to init; null before.
  cfg::SysCfgFlatItems* m_sysCfg = nullptr;

 private:
  CycleTiming m_execTiming;

 protected:
  // Set by the derived object: "motion/axs/" or "motion/kin/" and the name.
  std::string m_uri;

 private:
  job::IObjDatum m_objDatum{this};
  ObjectType m_type;
  std::unique_ptr<cmd::ICmdOptHandler> m_optHandler;
  std::atomic<cmd::ICmdFrame*> m_prepareFrame{nullptr};
  std::atomic<double> m_cycleTime{0.002};
  std::atomic<double> m_remainingCycleTime{0.0};
  std::atomic<bool> m_remainingTimeSet{false};
  LookAhead m_lookAhead{this};
  std::vector<std::pair<cmd::ICmd*, std::uint32_t>> m_prepStack;
  data_mgr::IDataProviderMgr* m_dataProviderMgr = nullptr;
  std::atomic<std::uint64_t> m_execTick{0};
  std::atomic<std::uint64_t> m_prepTick{0};
  std::atomic<std::uint64_t> m_prepTickLH{0};
  std::atomic<std::uint64_t> m_execCmdId{0};
  std::atomic<std::uint64_t> m_execAddCmdId{0};
  std::atomic<std::uint64_t> m_prepStartCmdId{0};
  std::atomic<std::uint64_t> m_prepFinishCmdId{0};
  std::atomic<std::uint64_t> m_newestAddedCmdId{0};
  std::atomic<std::uint64_t> m_discardedUpToCmdId{0};
  // The command whose preparation failed last (0: none); it reads ABORTED.
  std::atomic<std::uint64_t> m_prepFailedCmdId{0};
  // The last commands whose execution answered an error, written by the
  // cycle only: they read ABORTED even when the command then ends itself
  // as DONE. As many as the history of executed frames holds.
  static constexpr std::size_t EXEC_FAILED_IDS = 20;
  std::array<std::atomic<std::uint64_t>, EXEC_FAILED_IDS> m_execFailedIds{};
  std::size_t m_execFailedNext = 0;  // cycle thread only
  std::function<void()> m_gcTrigger;
  std::unordered_set<cmd::ICmd*> m_lookAheadSet;

  [[gnu::visibility("hidden")]] void noteExecFailure(std::uint64_t id);
  [[gnu::visibility("hidden")]] bool execFailed(std::uint64_t id) const;
  [[gnu::visibility("hidden")]] cmd::CmdState reported(const cmd::ICmdFrame& frame) const;
  [[gnu::visibility("hidden")]] bool hasRemainingCycleTime() const {
    return m_remainingTimeSet.load(std::memory_order_relaxed);
  }
  [[gnu::visibility("hidden")]] std::uint32_t getMainDiagCodeAddCmd() const {
    return m_type == ObjectType::Axis ? 0x090F2002u : 0x090F2011u;
  }
  // One cycle passed.
  [[gnu::visibility("hidden")]] void advanceExecTick() { m_execTick.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace motion::core
