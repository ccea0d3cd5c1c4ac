#include "motion/core/cfg/sys_cfg.h"

namespace motion::core::cfg {

SysCfg::SysCfg(dia::IDia* dia)
    : m_pcs(dia), m_toolData(dia), m_dia(dia), m_safeZones(dia), m_ccs(dia), m_beltCs(dia) {}

SysCfg::~SysCfg() = default;

bool SysCfg::getDirtyFlag() {
  // The extension is always asked, whatever follows.
  IExtCfg* extCfg = getExtCfg();
  const bool ext = extCfg != nullptr && extCfg->getDirtyFlag();
  if (m_pcs.getDirtyFlag()) {
    return true;
  }
  if (m_flatItems.getDirtyFlag()) {
    return true;
  }
  return ext || m_safeZones.getDirtyFlag();
}

void SysCfg::clearDirtyFlag() {
  m_pcs.clearDirtyFlag();
  m_flatItems.clearDirtyFlag();
  m_safeZones.clearDirtyFlag();
  if (IExtCfg* ext = getExtCfg(); ext != nullptr) {
    ext->clearDirtyFlag();
  }
}

bool SysCfg::validate(ISystem* system) {
  IExtCfg* ext = getExtCfg();
  return ext == nullptr || ext->validate(system, m_dia);
}

bool SysCfg::setUIData(const std::string& data) {
  std::lock_guard<std::mutex> lock(m_uiMutex);
  m_uiData = data;
  return true;
}

std::string SysCfg::getUIData() const {
  std::lock_guard<std::mutex> lock(m_uiMutex);
  return m_uiData;
}

void SysCfg::reset() {
  m_pcs.remAllPCSData();
  m_toolData.removeAllToolData();
  m_flatItems.reset();
  m_safeZones.remAllSafeZones();
  m_ccs.remAllTrafoData();
  m_beltCs.remAllTrafoData();
  std::lock_guard<std::mutex> lock(m_uiMutex);
  m_uiData.clear();
}

void SysCfg::setExtCfg(std::unique_ptr<IExtCfg>& extCfg) {
  std::unique_ptr<IExtCfg> previous = std::move(m_extCfg);
  m_extCfg = std::move(extCfg);
  m_extCfgView.store(m_extCfg.get(), std::memory_order_release);
  previous.reset();
}

}  // namespace motion::core::cfg
