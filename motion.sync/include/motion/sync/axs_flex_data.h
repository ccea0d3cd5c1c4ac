/*
 * Holds the two sides of an axis' flex support: real-time words that several threads exchange
 * without locks, and a configuration part that owns the profile manager and moves groups between
 * it and files. The plain records in between carry one profile group with its segments and events,
 * borrowing their texts from the caller. Loading is split into gathering file information,
 * deleting objects and loading objects, with a list of FileInformation passed from step to step.
 * Dirty state is not kept in the configuration part but asked of the manager.
 */
#pragma once
// Per-axis flex real-time data and the flex-profile configuration part of
// an axis, and the record through which C callers set a flex-profile group.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/sync/flexprofile_mgr.h"

namespace motion::core {
class IObj;
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace comm::datalayer {
class Variant;
}

namespace motion::sync {

namespace data {

// The real-time view of one axis: control and status words, a wait flag and the cam-in factor. The
// gain factor has a getter only, because it is derived from the normalised one and cannot be set
// separately.
class IAxsFlexData : public motion::core::data::IExtDataPart {
 public:
  virtual void setFlexConditionControl(unsigned long control) = 0;
  virtual unsigned long getFlexConditionStatus() const = 0;
  virtual bool getWaitForSwitchPosGain() const = 0;
  virtual void setFlexConditionStatus(unsigned long status) = 0;
  virtual unsigned long getFlexConditionControl() const = 0;
  virtual void setWaitForSwitchPosGain(bool wait) = 0;
  virtual void setCamInNormalizedGainFactor(double factor) = 0;
  virtual double getCamInNormalizedGainFactor() const = 0;
  virtual double getCamInGainFactor() const = 0;
};

// Written and read by C callers, nodes, commands and the cycle: relaxed
// atomics, each word whole.
class AxsFlexData : public IAxsFlexData {
 public:
  void reset(motion::core::IObj*) override;
  // Replaces the whole word. Changing a single bit by get and then set takes two separate atomic
  // steps, so a write from another thread in between would be lost.
  void setFlexConditionControl(unsigned long control) override { m_flexConditionControl.store(control, kOrder); }
  unsigned long getFlexConditionStatus() const override { return m_flexConditionStatus.load(kOrder); }
  bool getWaitForSwitchPosGain() const override { return m_waitForSwitchPosGain.load(kOrder); }
  void setFlexConditionStatus(unsigned long status) override { m_flexConditionStatus.store(status, kOrder); }
  unsigned long getFlexConditionControl() const override { return m_flexConditionControl.load(kOrder); }
  void setWaitForSwitchPosGain(bool wait) override { m_waitForSwitchPosGain.store(wait, kOrder); }
  void setCamInNormalizedGainFactor(double factor) override { m_camInNormalizedGainFactor.store(factor, kOrder); }
  double getCamInNormalizedGainFactor() const override { return m_camInNormalizedGainFactor.load(kOrder); }
  // Scales the normalised factor by 360 on every read, so the two cannot drift apart: the initial
  // 1.0 gives 360.0, and 0.5 gives 180.0.
  double getCamInGainFactor() const override { return getCamInNormalizedGainFactor() * 360.0; }

 private:
  // Relaxed order keeps each word whole but orders nothing between words. A reader that sees a new
  // status may still see the old control word, so no field may serve as a ready signal for
  // another.
  static constexpr std::memory_order kOrder = std::memory_order_relaxed;
  std::atomic<std::uint64_t> m_flexConditionControl{0};
  std::atomic<std::uint64_t> m_flexConditionStatus{0};
  std::atomic<bool> m_waitForSwitchPosGain{false};
  // Starts at the neutral factor 1.0, unlike the other words, which start at zero or false.
  std::atomic<double> m_camInNormalizedGainFactor{1.0};
};

struct FlexProfileCfgSegment {
  // The order is fixed by position: values[0] is the gain, values[2] to values[4] are v0, a0 and
  // j0, values[8] is limV and values[13] is lambda. Inserting an entry would shift the meaning of
  // those after it.
  double values[14] = {};  // gain, range, v0, a0, j0, v1, a1, j1, limV, limA0, limA1, limJ0, limJ1, lambda
  std::uint32_t stepMode = 0;
  std::uint32_t law = 0;
  // Borrowed text: copying the segment copies just the pointer, so the string must outlive every
  // copy that is still read.
  const char* pointTableName = nullptr;
  std::uint32_t master = 0;
  const char* segmentText = nullptr;
};

struct FlexProfileCfgEvent {
  std::uint32_t segment = 0;
  std::uint32_t type = 0;  // 5 is stored as 4
  double value = 0;
  std::uint32_t flag = 0;
  std::uint64_t further = 0;  // copied unchanged
  std::uint32_t eventTag = 0;
  const char* eventText = nullptr;
};

// The vectors own their segments and events, but the names, unit texts and profile data are bare
// pointers. Copying this record therefore duplicates the lists while still sharing the texts with
// the source.
struct FlexProfileCfg {
  const char* name = nullptr;
  std::vector<FlexProfileCfgSegment> segments;
  std::vector<FlexProfileCfgEvent> events;
  double masterAxisRefVel = 1.0;
  const char* curveSmithProfileData = nullptr;
  const char* masterPosUnit = nullptr;
  const char* masterVelUnit = nullptr;
  const char* slavePosUnit = nullptr;
  const char* slaveVelUnit = nullptr;
  const char* slaveAccUnit = nullptr;
  const char* slaveJerkUnit = nullptr;
  bool checkUnits = false;
};

}  // namespace data

// The flex-profile configuration of one axis: owns its profile manager and
// loads and saves the groups of "flexprofileBasic", one file per group.
class SyncFlexCfg : public motion::core::cfg::IExtCfgBase {
 public:
  using Variant = comm::datalayer::Variant;

  // One file's entry in a load. The gathering step receives the list as a mutable reference; the
  // deleting and loading steps only read it.
  struct FileInformation {
    std::string m_filePath;
    std::string m_name;
    std::string m_nodeAddress;
  };

  explicit SyncFlexCfg(motion::core::IObj* axis);
  static std::unique_ptr<motion::core::cfg::IExtCfgBase> createFlexCfg(motion::core::IObj* axis);
  // Reports every invalid group with segments; accepts every configuration.
  static bool validateFlexCfg(motion::core::IObj* axis, motion::core::cfg::IExtCfgBase* cfg,
                              motion::core::dia::IDia* dia);
  // Takes the base type, as saveFlex does, whereas the query and execute functions below work on
  // SyncFlexCfg itself.
  static std::uint32_t loadFlex(motion::core::cfg::IExtCfgBase& cfg, motion::core::IObj& axis,
                                motion::core::dia::IDia& dia, const Variant& param);
  static std::uint32_t saveFlex(motion::core::cfg::IExtCfgBase& cfg, motion::core::IObj& axis,
                                motion::core::dia::IDia& dia, const Variant& param);
  ~SyncFlexCfg() override = default;
  // Forwards to the manager without a null test, as clearDirtyFlag does, so m_flexprofileMgr has
  // to be set before either is called.
  bool getDirtyFlag() const override { return m_flexprofileMgr->getDirtyFlag(); }
  void clearDirtyFlag() override { m_flexprofileMgr->clearDirtyFlag(); }
  // Overrides assignment through the base type; the overload below takes the concrete one. Both
  // must be written by hand, because the atomic m_loadActive cannot be copied and would make a
  // generated assignment deleted.
  motion::core::cfg::IExtCfgBase& operator=(const motion::core::cfg::IExtCfgBase& other) override;
  SyncFlexCfg& operator=(const SyncFlexCfg& other);
  // Hands out a shared reference, so the manager stays alive while a caller still holds it, even
  // if this configuration is destroyed. The const overload gives read-only access to the same
  // manager.
  virtual std::shared_ptr<IFlexprofileMgr> getFlexprofileMgr() { return m_flexprofileMgr; }
  virtual std::shared_ptr<const IFlexprofileMgr> getFlexprofileMgr() const { return m_flexprofileMgr; }

  static std::uint32_t queryFlexCfgLoad(const Variant& param, const std::string& id, SyncFlexCfg& cfg,
                                        motion::core::IObj& axis, motion::core::dia::IDia& dia);
  static std::uint32_t executeFlexCfgLoad(const Variant& param, const std::string& id, SyncFlexCfg& cfg,
                                          motion::core::IObj& axis, motion::core::dia::IDia& dia);
  // Has the parameters of the private gatherData except for `listed`, so callers of this form are
  // not told whether the folder existed.
  static std::uint32_t executeFlexCfgLoadGatherData(SyncFlexCfg& cfg, const std::string& axisName, const Variant& param,
                                                    const std::string& id, motion::core::dia::IDia& dia,
                                                    std::vector<FileInformation>& files);
  static std::uint32_t executeFlexCfgLoadDeleteObj(SyncFlexCfg& cfg, const std::string& axisName,
                                                   const std::string& id, const std::vector<FileInformation>& files);
  static std::uint32_t executeFlexDfgLoadObjects(const std::vector<FileInformation>& files, const std::string& id,
                                                 const Variant& param, motion::core::dia::IDia& dia);
  static std::uint32_t executeFlexCfgSave(const Variant& param, const std::string& id, SyncFlexCfg& cfg,
                                          motion::core::IObj& axis, motion::core::dia::IDia& dia);

 private:
  // The gathering step; `listed` tells whether the folder was there.
  [[gnu::visibility("hidden")]] static std::uint32_t gatherData(SyncFlexCfg& cfg, const std::string& axisName, const Variant& param,
                                  const std::string& id, motion::core::dia::IDia& dia,
                                  std::vector<FileInformation>& files, bool& listed);
  [[gnu::visibility("hidden")]] std::string folderOf(const std::string& axisName) const;

  std::shared_ptr<IFlexprofileMgr> m_flexprofileMgr;
  // Set by the load's thread, read by a save in another.
  std::atomic<bool> m_loadActive{false};
  std::string m_motionFolder{"motion/"};
  std::string m_cfgFolder{"Axis/*/Flexprofiles/"};
  // Matched against a whole file name, the group captures the part before the extension:
  // "Cam1.json" gives "Cam1" and "a.b.json" gives "a.b". The escaped dot keeps "Cam1xjson" from
  // matching.
  std::string m_fileRegex{"(.*)\\.json"};
};

// Receives the manager by value, so the call holds its own share of it until it returns.
class CamInHelper {
 public:
  // Loads the cam segment of the axis' cam-in profile into the library.
  static void initCamIn(std::shared_ptr<IFlexprofileMgr> mgr);
};

}  // namespace motion::sync
