#pragma once
// Configuration of the motion system as a whole: it owns every part, hands
// each out, combines their dirty flags and resets them for a new load.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/experimental_feats.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_ext_cfg.h"

namespace motion::core {
class ISystem;
}

namespace motion::core::cfg {

class ISysCfg {
 public:
  virtual ~ISysCfg() = default;
  virtual bool getDirtyFlag() = 0;
  virtual void clearDirtyFlag() = 0;
  virtual IPcs* getPcsInterface() = 0;
  virtual SysCfgFlatItems* getFlatItems() = 0;
  virtual const SysCfgFlatItems* getFlatItems() const = 0;
  virtual ISafeZones* getSafeZones() = 0;
  virtual const ISafeZones* getSafeZones() const = 0;
  virtual IExtCfg* getExtCfg() = 0;
  virtual const IExtCfg* getExtCfg() const = 0;
  virtual const IExperimentalFeats* getExperimentalFeatures() const = 0;
  virtual IToolData* getToolDataInterface() = 0;
  virtual bool validate(ISystem* system) = 0;
  virtual CCS* getCcsInterface() = 0;
  virtual BeltCS* getBeltCsInterface() = 0;
  virtual bool setUIData(const std::string& data) = 0;
  // A copy: the text may be replaced by a configuration node meanwhile.
  virtual std::string getUIData() const = 0;
  virtual void reset() = 0;
};

class SysCfg : public ISysCfg {
 public:
  explicit SysCfg(dia::IDia* dia);
  ~SysCfg() override;

  bool getDirtyFlag() override;
  void clearDirtyFlag() override;
  IPcs* getPcsInterface() override { return &m_pcs; }
  SysCfgFlatItems* getFlatItems() override { return &m_flatItems; }
  const SysCfgFlatItems* getFlatItems() const override { return &m_flatItems; }
  ISafeZones* getSafeZones() override { return &m_safeZones; }
  const ISafeZones* getSafeZones() const override { return &m_safeZones; }
  IExtCfg* getExtCfg() override { return m_extCfgView.load(std::memory_order_acquire); }
  const IExtCfg* getExtCfg() const override { return m_extCfgView.load(std::memory_order_acquire); }
  const IExperimentalFeats* getExperimentalFeatures() const override { return &m_experimentalFeats; }
  IToolData* getToolDataInterface() override { return &m_toolData; }
  bool validate(ISystem* system) override;
  CCS* getCcsInterface() override { return &m_ccs; }
  BeltCS* getBeltCsInterface() override { return &m_beltCs; }
  bool setUIData(const std::string& data) override;
  std::string getUIData() const override;
  void reset() override;

  void setExtCfg(std::unique_ptr<IExtCfg>& extCfg);

 private:
  PCS m_pcs;
  ToolData m_toolData;
  dia::IDia* m_dia;
  SysCfgFlatItems m_flatItems;
  SafeZones m_safeZones;
  std::unique_ptr<IExtCfg> m_extCfg;
  // The boot builds the extension part while data-layer threads save and
  // load through it: they read this copy of the owner's pointer.
  std::atomic<IExtCfg*> m_extCfgView{nullptr};
  ExperimentalFeats m_experimentalFeats;
  CCS m_ccs;
  BeltCS m_beltCs;
  mutable std::mutex m_uiMutex;
  std::string m_uiData;
};

}  // namespace motion::core::cfg
