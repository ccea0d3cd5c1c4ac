/*
 * Holds the synchronisation settings of one axis and declares the functions that copy, validate,
 * convert and store them. Readers and writers meet at ISyncAxsCfg; SyncAxsCfg implements it and
 * adds the axis' pipeline manager and the stored pipelines a load could not take. Each inline
 * setter stores its value and then raises the dirty flag, so that a polling thread learns of the
 * change. The static functions take IExtCfgBase pointers, addresses and flatbuffer tables, and so
 * can be called without a SyncAxsCfg object at hand.
 */
#pragma once
// Synchronised-motion configuration of one axis. The cycle reads the
// limits, window, reaction and method while configuration threads set
// them: each value is an atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/sync/calculation_pipeline_mgr.h"

namespace motion::core::dia {
class IDia;
}
namespace motion::core::cfg {
class IAxsCfg;
}
namespace flatbuffers {
class FlatBufferBuilder;
template <typename T>
struct Offset;
}  // namespace flatbuffers

namespace motion::sync {

// The default of SyncAxsCfg is TRY_TO_RESYNC, not the zero value, so a zero-filled record does not
// stand for the default reaction.
enum SlaveCantFollowErrorReaction : std::uint32_t { CREATE_ERROR = 0, TRY_TO_RESYNC = 1, KEEP_SYNCHRONIZED = 2 };
// The enumerators are unscoped and so live directly in motion::sync: another plain enum of this
// namespace cannot reuse NONE, MESSAGE or WARNING.
enum SlaveCantFollowMessageType : std::uint32_t { NONE = 0, MESSAGE = 1, WARNING = 2 };
// Here the zero value, TWO_STEP, is also the default of SyncAxsCfg.
enum DynSynchronisationMethod : std::uint32_t { TWO_STEP = 0, ONE_STEP = 1 };

namespace chasing {
// Plain copy of the six limits for passing them as one value. The fields stand in the index order
// of SyncAxsCfg::m_lim, from velNeg at 0 to jerkDec at 5; keep both in step.
struct AxisDynamicLimits {
  double velNeg = 0.0;
  double velPos = 0.0;
  double acc = 0.0;
  double dec = 0.0;
  double jerkAcc = 0.0;
  double jerkDec = 0.0;
};
// One unit for each field of AxisDynamicLimits. A field left at NO_UNIT has the conversion factor
// 1, so UnitHelper returns its value unchanged.
struct DynamicSyncUnits {
  Unit velNeg = NO_UNIT;
  Unit velPos = NO_UNIT;
  Unit acc = NO_UNIT;
  Unit dec = NO_UNIT;
  Unit jerkAcc = NO_UNIT;
  Unit jerkDec = NO_UNIT;
};
}  // namespace chasing

// The setters of the limits and of the window return bool, so a caller has to look at the result
// to learn whether the value was taken; the enum setters and setEffectiveDynSyncLim report
// nothing.
class ISyncAxsCfg : public motion::core::cfg::IExtCfgBase {
 public:
  virtual double getDynSyncLimVelPos() const = 0;
  virtual double getDynSyncLimVelNeg() const = 0;
  virtual double getDynSyncLimAcc() const = 0;
  virtual double getDynSyncLimDec() const = 0;
  virtual double getDynSyncLimJerkAcc() const = 0;
  virtual double getDynSyncLimJerkDec() const = 0;
  virtual chasing::AxisDynamicLimits getDynSyncLim() const = 0;
  virtual bool setDynSyncLimVelPos(double v) = 0;
  virtual bool setDynSyncLimVelNeg(double v) = 0;
  virtual bool setDynSyncLimAcc(double v) = 0;
  virtual bool setDynSyncLimDec(double v) = 0;
  virtual bool setDynSyncLimJerkAcc(double v) = 0;
  virtual bool setDynSyncLimJerkDec(double v) = 0;
  virtual bool setDynSyncLim(const chasing::AxisDynamicLimits& lim) = 0;
  // The effective limits are kept apart from the configured ones, so setting them does not
  // overwrite what getDynSyncLim reads.
  virtual void setEffectiveDynSyncLim(const chasing::AxisDynamicLimits& lim) = 0;
  virtual SlaveCantFollowErrorReaction getSlaveCantFollowErrorReaction() const = 0;
  virtual void setSlaveCantFollowErrorReaction(SlaveCantFollowErrorReaction v) = 0;
  virtual SlaveCantFollowMessageType getSlaveCantFollowMessageType() const = 0;
  virtual void setSlaveCantFollowMessageType(SlaveCantFollowMessageType v) = 0;
  virtual double getDynSynchronisationSyncWinModulo() const = 0;
  virtual bool setDynSynchronisationSyncWinModulo(double v) = 0;
  virtual chasing::AxisDynamicLimits getEffectiveDynSyncLim() const = 0;
  virtual DynSynchronisationMethod getDynSynchronisationMethod() const = 0;
  virtual void setDynSynchronisationMethod(DynSynchronisationMethod v) = 0;
};

// The atomics and the mutex rule out a compiler-made copy, so assignment is written by hand: a new
// member is copied only once that code is extended for it.
class SyncAxsCfg : public ISyncAxsCfg {
 public:
  // obj is kept as a raw pointer and not deleted by the defaulted destructor: its owner must keep
  // it alive as long as this configuration uses it.
  explicit SyncAxsCfg(motion::core::IObj* obj) : m_obj(obj) {}
  ~SyncAxsCfg() override = default;
  // The acquire load pairs with the release store of setDirtyFlag: a thread that sees the flag
  // raised also sees the value stored before it, even though the values themselves use relaxed
  // access.
  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  // Overwrites whatever is there. A change that comes in after the values were read but before
  // this call loses its mark; clearing first and reading afterwards keeps it.
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  void setDirtyFlag() { m_dirty.store(true, std::memory_order_release); }
  // This form copies through base-class references; the overload below is chosen when the argument
  // is known to be a SyncAxsCfg.
  motion::core::cfg::IExtCfgBase& operator=(const motion::core::cfg::IExtCfgBase& other) override;
  SyncAxsCfg& operator=(const SyncAxsCfg& other);

  // Index 1, not 0: the array keeps the negative velocity first. The relaxed load gives a whole
  // double, but says nothing about whether a neighbouring limit stems from the same update.
  double getDynSyncLimVelPos() const override { return m_lim[1].load(std::memory_order_relaxed); }
  double getDynSyncLimVelNeg() const override { return m_lim[0].load(std::memory_order_relaxed); }
  double getDynSyncLimAcc() const override { return m_lim[2].load(std::memory_order_relaxed); }
  double getDynSyncLimDec() const override { return m_lim[3].load(std::memory_order_relaxed); }
  double getDynSyncLimJerkAcc() const override { return m_lim[4].load(std::memory_order_relaxed); }
  double getDynSyncLimJerkDec() const override { return m_lim[5].load(std::memory_order_relaxed); }
  chasing::AxisDynamicLimits getDynSyncLim() const override;
  bool setDynSyncLimVelPos(double v) override;
  bool setDynSyncLimVelNeg(double v) override;
  bool setDynSyncLimAcc(double v) override;
  bool setDynSyncLimDec(double v) override;
  bool setDynSyncLimJerkAcc(double v) override;
  bool setDynSyncLimJerkDec(double v) override;
  bool setDynSyncLim(const chasing::AxisDynamicLimits& lim) override;
  void setEffectiveDynSyncLim(const chasing::AxisDynamicLimits& lim) override;
  SlaveCantFollowErrorReaction getSlaveCantFollowErrorReaction() const override { return m_reaction.load(std::memory_order_relaxed); }
  void setSlaveCantFollowErrorReaction(SlaveCantFollowErrorReaction v) override {
    // The value goes first, the flag second. In the reverse order a reader could see the flag,
    // take the old value and clear the mark before the new value arrives.
    m_reaction.store(v, std::memory_order_relaxed);
    setDirtyFlag();
  }
  SlaveCantFollowMessageType getSlaveCantFollowMessageType() const override { return m_message.load(std::memory_order_relaxed); }
  void setSlaveCantFollowMessageType(SlaveCantFollowMessageType v) override {
    m_message.store(v, std::memory_order_relaxed);
    setDirtyFlag();
  }
  double getDynSynchronisationSyncWinModulo() const override { return m_syncWin.load(std::memory_order_relaxed); }
  bool setDynSynchronisationSyncWinModulo(double v) override;
  chasing::AxisDynamicLimits getEffectiveDynSyncLim() const override;
  DynSynchronisationMethod getDynSynchronisationMethod() const override { return m_method.load(std::memory_order_relaxed); }
  void setDynSynchronisationMethod(DynSynchronisationMethod v) override {
    m_method.store(v, std::memory_order_relaxed);
    setDirtyFlag();
  }
  // The reference points into this object and ends with it. Handing it out does not raise the
  // dirty flag.
  CalculationPipelineMgr& getPipelineMgr() { return m_pipelineMgr; }
  const CalculationPipelineMgr& getPipelineMgr() const { return m_pipelineMgr; }
  // Stored pipelines that the last load could not take, each a finished
  // CalcPipelineCfg buffer: a save writes them back as they came, so that
  // nothing stored is lost unseen.
  using StoredPipelines = std::vector<std::vector<std::uint8_t>>;
  // Replaces the whole list instead of adding to it, so passing an empty list drops the leftovers
  // of an earlier load. The argument is taken by value and moved, which keeps the time under the
  // lock short.
  [[gnu::visibility("hidden")]] void setUnreadPipelines(StoredPipelines pipelines) {
    const std::lock_guard<std::mutex> lock(m_unreadMutex);
    m_unreadPipelines = std::move(pipelines);
  }
  // Returns a copy made under the lock: the caller can walk through it while another thread sets a
  // new list.
  [[gnu::visibility("hidden")]] StoredPipelines getUnreadPipelines() const {
    const std::lock_guard<std::mutex> lock(m_unreadMutex);
    return m_unreadPipelines;
  }

  using ReplyFct = std::function<void(comm::datalayer::DlResult, const comm::datalayer::Variant*)>;
  // The caller owns the configuration that is returned; obj stays with its owner.
  static std::unique_ptr<motion::core::cfg::IExtCfgBase> createCfg(motion::core::IObj* obj);
  static bool validateCfg(motion::core::IObj* obj, motion::core::cfg::IExtCfgBase* cfg, motion::core::dia::IDia* dia);
  // The coupling template and table are AxsCfgSyncMotion's parent tables;
  // slot 1 holds ours.
  static comm::datalayer::DlResult createFBS(const std::string& address, const std::string& registered,
                                             flatbuffers::FlatBufferBuilder& builder, const void* templ,
                                             flatbuffers::Offset<void>& out, const motion::core::cfg::IExtCfgBase* cfg,
                                             const ReplyFct& reply);
  // builder is the kernel's table builder of the coupling table (a
  // FlatBufferBuilder between StartTable and EndTable).
  static void addFBStoMain(void* builder, const flatbuffers::Offset<void>& offset);
  // The table arrives as an untyped pointer, so the compiler cannot notice a table of another
  // type; the caller answers for the match.
  static comm::datalayer::DlResult extractFBS(const std::string& address, const std::string& registered,
                                              const void* coupling, motion::core::cfg::IExtCfgBase* cfg,
                                              const ReplyFct& reply);
  static bool getAxsCfgByAddress(const std::string& address, motion::core::cfg::IAxsCfg*& cfg);
  // limits and units are non-const references: pass copies where the original values are still
  // needed.
  static bool translateDynLimValues(const std::string& address, chasing::AxisDynamicLimits& limits,
                                    chasing::DynamicSyncUnits& units, bool toSI);
  static bool translateDynSyncWinModuloValue(const std::string& address, Unit& unit, double& value, bool toSI);

 private:
  friend struct SyncAxsCfgTestAccess;
  motion::core::IObj* m_obj;
  // A new configuration counts as unchanged until a setter runs.
  std::atomic<bool> m_dirty{false};
  // Held by value, so the manager is destroyed together with the configuration.
  CalculationPipelineMgr m_pipelineMgr;
  // Loads, saves and copies reach it from different threads.
  mutable std::mutex m_unreadMutex;
  // Reached through its two accessors under m_unreadMutex; further code that touches it has to
  // take the same lock.
  StoredPipelines m_unreadPipelines;
  std::atomic<SlaveCantFollowErrorReaction> m_reaction{TRY_TO_RESYNC};
  std::atomic<SlaveCantFollowMessageType> m_message{WARNING};
  // velNeg, velPos, acc, dec, jerkAcc, jerkDec
  std::atomic<double> m_lim[6] = {};
  // Uses the index order of m_lim. Both arrays start at 0.0, so until limits are set the getters
  // return zeros, not some built-in maximum.
  std::atomic<double> m_effLim[6] = {};
  std::atomic<double> m_syncWin{0.0};
  std::atomic<DynSynchronisationMethod> m_method{TWO_STEP};
};

// The axis' own calculation pipelines as the functions table's
// calculationPipelines: built on a read (and so on a save), applied on a
// write (and so on a load). The pipelines live in the axis' sync
// configuration, which the address names.
[[gnu::visibility("hidden")]] comm::datalayer::DlResult createAxsPipelinesFBS(
    const std::string& address, const std::string& registered, flatbuffers::FlatBufferBuilder& builder,
    const void* templ, flatbuffers::Offset<void>& out, const motion::core::cfg::IExtCfgBase* cfg,
    const SyncAxsCfg::ReplyFct& reply);
// builder is the kernel's table builder of the functions table.
[[gnu::visibility("hidden")]] void addAxsPipelinesToMain(void* builder, const flatbuffers::Offset<void>& offset);
[[gnu::visibility("hidden")]] comm::datalayer::DlResult extractAxsPipelinesFBS(
    const std::string& address, const std::string& registered, const void* functions,
    motion::core::cfg::IExtCfgBase* cfg, const SyncAxsCfg::ReplyFct& reply);

}  // namespace motion::sync
