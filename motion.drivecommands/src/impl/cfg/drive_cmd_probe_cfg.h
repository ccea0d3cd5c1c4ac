/*
 * Declares the external configuration that ties an axis's probes to the kernel, with its status
 * codes and the lookup from an axis to its probe manager. Load and save are static functions that
 * receive the configuration as a base reference and cast it back, so an object of another type is
 * refused. Their workers share the folder names and the loading flag of that one object. Other
 * code reaches the probes through probeManagerOf, which walks from the axis to the registered
 * configuration.
 */
#pragma once
// The probe configuration of an axis as an external configuration of the
// kernel: it owns the axis's probe manager and loads and saves one file per
// probe, motion/Axis/<axis>/Probe/<probe>.json, through the host's
// persistence helper and the probe's configuration node.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cfg/probe.h"
#include "comm/datalayer/variant.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/drivecmd/frame.h"

struct PersistenceHelperItf;

namespace motion::core {
class IObj;
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace motion::drivecmd {

class DriveCmdCfgHelper {
 public:
  // The bare name: after the last "/" (else "\\"), without the last ".".
  static bool getFileNameFromPath(const std::string& path, std::string& name);
};

namespace probe {

// Failure is bit 31 here too, which is what callers test: 0xF0600013 has it set, 0x600000 does
// not. Data-layer results are a separate family and are tested by their sign before being mapped
// to these codes.
inline constexpr std::uint32_t BR_OK = 0x600000u;
inline constexpr std::uint32_t BR_NO_HELPER = 0xF0600003u;
inline constexpr std::uint32_t BR_INVALID_DATA = 0xF060000Du;
inline constexpr std::uint32_t BR_FAILED = 0xF0600013u;
inline constexpr std::uint32_t BR_LOAD_ACTIVE = 0xF0600018u;

// "motion/axs/*/cfg/functions/probe/*"
inline constexpr const char* SINGLE_CFG_PROBE = "motion/axs/*/cfg/functions/probe/*";

// Assign through IExtCfgBase references. The const strings and the atomics make the implicit copy
// assignment deleted, and an assignment between two expressions of this very type would select
// that one and not compile.
class DriveCmdProbeCfg : public core::cfg::IExtCfgBase {
 public:
  // One file to load: where it lies, which probe it belongs to and which node receives it.
  struct FileInformation {
    std::string path;
    std::string probeName;
    std::string address;
  };

  explicit DriveCmdProbeCfg(core::dia::IDia* dia);
  ~DriveCmdProbeCfg() override = default;
  // The acquire here pairs with the release in clearDirtyFlag and in the assignment, so the flag
  // may be read from another thread.
  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  core::cfg::IExtCfgBase& operator=(const core::cfg::IExtCfgBase& other) override;
  // Returns shared ownership, so a caller's manager stays alive even if the configuration is
  // destroyed in the meantime.
  virtual std::shared_ptr<ProbeManager> getProbeManager() { return m_probeMgr; }
  virtual std::shared_ptr<ProbeManager> getProbeManager() const { return m_probeMgr; }

  static std::unique_ptr<core::cfg::IExtCfgBase> createProbeCfg(core::IObj* axis);
  static bool validateProbeCfg(core::IObj* axis, core::cfg::IExtCfgBase* cfg, core::dia::IDia* dia);
  static std::uint32_t loadProbe(core::cfg::IExtCfgBase& cfg, core::IObj& axis, core::dia::IDia& dia,
                                 const comm::datalayer::Variant& request);
  static std::uint32_t saveProbe(core::cfg::IExtCfgBase& cfg, core::IObj& axis, core::dia::IDia& dia,
                                 const comm::datalayer::Variant& request);
  static std::uint32_t queryProbeCfgLoad(const comm::datalayer::Variant& request, const std::string& id,
                                         DriveCmdProbeCfg& cfg, core::IObj& axis, core::dia::IDia& dia);
  static std::uint32_t executeProbeCfgLoad(const comm::datalayer::Variant& request, const std::string& id,
                                           DriveCmdProbeCfg& cfg, core::IObj& axis, core::dia::IDia& dia);
  static std::uint32_t executeProbeCfgSave(const comm::datalayer::Variant& request, const std::string& id,
                                           DriveCmdProbeCfg& cfg, core::IObj& axis, core::dia::IDia& dia);
  static std::uint32_t executeProbeCfgLoadGatherData(DriveCmdProbeCfg& cfg, const std::string& axisName,
                                                     const comm::datalayer::Variant& request, const std::string& id,
                                                     core::dia::IDia& dia, std::vector<FileInformation>& files);
  static std::uint32_t executeProbeCfgLoadObjects(const std::vector<FileInformation>& files, const std::string& id,
                                                  const comm::datalayer::Variant& request, core::dia::IDia& dia);

 private:
  std::shared_ptr<ProbeManager> m_probeMgr;
  // True while loadProbe runs on this object; executeProbeCfgSave reads it and gives up with
  // BR_LOAD_ACTIVE. It is atomic because the two may run on different threads.
  std::atomic<bool> m_loading{false};
  std::atomic<bool> m_dirty{false};
  const std::string m_rootFolder = "motion/";
  // The "*" is the place of the axis name: for axis "X", root and probe folder together give
  // "motion/Axis/X/Probe/". Both parts need their closing "/", as they are simply joined with what
  // follows.
  const std::string m_probeFolder = "Axis/*/Probe/";
  // A regular expression, not a wildcard: the escaped dot stands for a real dot, so "Pjson" does
  // not match but "P.json" does.
  const std::string m_filePattern = "(.*)\\.json";
};

// The axis's probe manager through its external configuration; null when
// the axis has none or no probe entry in it.
[[gnu::visibility("hidden")]] inline std::shared_ptr<ProbeManager> probeManagerOf(core::IObj* axis) {
  // Each step passes a null on to the next, so a null axis or an object that is no axis needs no
  // check by the caller.
  core::IObjAxs* a = axis != nullptr ? axis->toIObjAxs() : nullptr;
  core::cfg::IAxsCfg* cfg = a != nullptr ? a->getAxsCfg() : nullptr;
  core::cfg::IExtCfg* ext = cfg != nullptr ? cfg->getExtCfg() : nullptr;
  if (ext == nullptr) return nullptr;
  // The handle selects this bundle's entry among the external configurations. The cast yields null
  // both for a missing entry and for one of another type.
  auto* part = dynamic_cast<DriveCmdProbeCfg*>(ext->get(Frame::getInstance().getExtCfgHandleProbe()));
  return part != nullptr ? part->getProbeManager() : nullptr;
}

}  // namespace probe
}  // namespace motion::drivecmd
