#pragma once
// Cam-table configuration of the motion system and the load and save of its
// tables and of the axes' flex-profile groups through the persistence
// service. The service reads and writes the files (atomically) and the
// nodes; this code only decides which files and objects take part.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "motion/core/cfg/i_ext_cfg.h"

namespace motion::core::dia {
class IDia;
}

namespace motion::sync {

class ICamTableMgr;

class SyncCfgHelper {
 public:
  static bool getFileNameFromPath(const std::string& path, std::string& name);
  static bool determineObjectsToBeModified(std::vector<std::string>& names, std::vector<std::string>& existing,
                                           std::vector<std::string>& result);
};

class SyncCamCfg : public motion::core::cfg::IExtCfgBase {
 public:
  using Variant = comm::datalayer::Variant;

  struct FileInformation {
    std::string m_filePath;
    std::string m_name;
    std::string m_nodeAddress;
  };

  SyncCamCfg();
  ~SyncCamCfg() override = default;
  bool getDirtyFlag() const override;
  void clearDirtyFlag() override;
  motion::core::cfg::IExtCfgBase& operator=(const motion::core::cfg::IExtCfgBase& other) override;
  SyncCamCfg& operator=(const SyncCamCfg& other);

  std::shared_ptr<ICamTableMgr> getCamTableMgr() { return m_camTableMgr; }
  std::shared_ptr<const ICamTableMgr> getCamTableMgr() const { return m_camTableMgr; }

  static std::unique_ptr<motion::core::cfg::IExtCfgBase> createCamCfg(motion::core::ISystem*);
  static bool validateCamCfg(motion::core::ISystem*, motion::core::cfg::IExtCfgBase*, motion::core::dia::IDia*) {
    return true;
  }
  static std::uint32_t loadCam(motion::core::cfg::IExtCfgBase& cfg, motion::core::ISystem& system,
                               motion::core::dia::IDia& dia, const Variant& param);
  static std::uint32_t saveCam(motion::core::cfg::IExtCfgBase& cfg, motion::core::ISystem& system,
                               motion::core::dia::IDia& dia, const Variant& param);

  static std::uint32_t queryCamCfgLoad(const Variant& param, const std::string& id, SyncCamCfg& cfg,
                                       motion::core::dia::IDia& dia);
  static std::uint32_t executeCamCfgLoad(const Variant& param, const std::string& id, SyncCamCfg& cfg,
                                         motion::core::dia::IDia& dia);
  static std::uint32_t executeCamCfgLoadGatherData(SyncCamCfg& cfg, const Variant& param, const std::string& id,
                                                   std::vector<FileInformation>& files,
                                                   std::vector<std::string>& namesToRemove);
  static std::uint32_t executeCamCfgLoadDeleteObj(const std::vector<std::string>& namesToRemove, SyncCamCfg& cfg,
                                                  const std::string& id);
  static std::uint32_t executeCamCfgLoadObjects(const std::vector<FileInformation>& files, SyncCamCfg& cfg,
                                                const Variant& param, motion::core::dia::IDia& dia,
                                                const std::string& id);
  static std::uint32_t executeCamCfgSave(const Variant& param, const std::string& id, SyncCamCfg& cfg,
                                         motion::core::dia::IDia& dia);

 private:
  // The gathering step; `listed` tells whether the folder was there.
  [[gnu::visibility("hidden")]] static std::uint32_t gatherData(SyncCamCfg& cfg, const Variant& param, const std::string& id,
                                  std::vector<FileInformation>& files, std::vector<std::string>& namesToRemove,
                                  bool& listed);

  std::shared_ptr<ICamTableMgr> m_camTableMgr;
  // Set by the load's thread, read by a save in another.
  std::atomic<bool> m_loadActive{false};
  std::string m_motionFolder;
  std::string m_cfgFolder;
  std::string m_fileRegex;
};

// At registration: the frame gets tables at once, and the cam table
// configuration the kernel builds next takes them over (with what was made
// meanwhile).
[[gnu::visibility("hidden")]] void provideCamTablesUntilBuilt();
// At unregistration: tables not taken over are no longer handed on.
[[gnu::visibility("hidden")]] void dropPendingCamTables();

}  // namespace motion::sync
