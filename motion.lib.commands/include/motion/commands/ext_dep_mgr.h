#pragma once
// The command library's holder of the kernel interfaces it depends on. The
// kernel writes them at its initialisation and clears them at its
// de-initialisation; commands of every thread read them, so each pointer is
// an atomic (a de-initialisation cannot tear a pointer under a reader).

#include <atomic>

#include "motion/core/cfg/flat_items.h"

struct MotionCmdIfT;
struct MotionSysIfT;

namespace motion::core {
class IMotionExt;
namespace obj_manager {
class IObjectManager;
}
namespace cfg {
class IPcs;
class IToolData;
}  // namespace cfg
}  // namespace motion::core

namespace motion::commands {

using SysCfgItems = core::cfg::FlatItemsTemplate<core::cfg::SysCfgFlatItemsEnum, core::cfg::FLAT_ITEMS_SLOTS>;

class ExtDepMgr {
 public:
  virtual ~ExtDepMgr() = default;
  static ExtDepMgr& getInstance();

  void setMotionCmdIF(const MotionCmdIfT* value) { m_motionCmdIf.store(value, std::memory_order_release); }
  void setMotionSysIF(const MotionSysIfT* value) { m_motionSysIf.store(value, std::memory_order_release); }
  void setMotionExtIF(const core::IMotionExt* value) { m_motionExtIf.store(value, std::memory_order_release); }
  void setObjectManager(core::obj_manager::IObjectManager* value) {
    m_objectManager.store(value, std::memory_order_release);
  }
  void setPcs(core::cfg::IPcs* value) { m_pcs.store(value, std::memory_order_release); }
  void setToolData(core::cfg::IToolData* value) { m_toolData.store(value, std::memory_order_release); }
  void setSysCfg(SysCfgItems* value) { m_sysCfg.store(value, std::memory_order_release); }

  const MotionCmdIfT* getMotionCmdIF() const { return m_motionCmdIf.load(std::memory_order_acquire); }
  const MotionSysIfT* getMotionSysIF() const { return m_motionSysIf.load(std::memory_order_acquire); }
  const core::IMotionExt* getMotionExtIF() const { return m_motionExtIf.load(std::memory_order_acquire); }
  core::obj_manager::IObjectManager* getObjectManager() const {
    return m_objectManager.load(std::memory_order_acquire);
  }
  core::cfg::IPcs* getPcs() const { return m_pcs.load(std::memory_order_acquire); }
  core::cfg::IToolData* getToolData() const { return m_toolData.load(std::memory_order_acquire); }
  SysCfgItems* getSysCfg() const { return m_sysCfg.load(std::memory_order_acquire); }

 protected:
  ExtDepMgr() = default;

 private:
  std::atomic<const MotionCmdIfT*> m_motionCmdIf{nullptr};
  std::atomic<const MotionSysIfT*> m_motionSysIf{nullptr};
  std::atomic<const core::IMotionExt*> m_motionExtIf{nullptr};
  std::atomic<core::obj_manager::IObjectManager*> m_objectManager{nullptr};
  std::atomic<core::cfg::IPcs*> m_pcs{nullptr};
  std::atomic<core::cfg::IToolData*> m_toolData{nullptr};
  std::atomic<SysCfgItems*> m_sysCfg{nullptr};
};

}  // namespace motion::commands
