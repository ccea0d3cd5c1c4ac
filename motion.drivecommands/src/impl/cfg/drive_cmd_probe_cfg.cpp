/*
 * Moves the probe configuration of an axis between files and its data-layer nodes, and copies it
 * between configuration objects. A request enters at loadProbe or saveProbe, which read the phase
 * from it and hand over to the matching worker; phases without a worker succeed without doing
 * anything. Loading first checks the names of all files and then loads them one by one, so an
 * unexpected file stops it before anything is loaded. The contents are moved by the persistence
 * helper, which gets a file path and a node address for each probe. m_loading makes a save fail
 * while a load is running.
 */
#include "cfg/drive_cmd_probe_cfg.h"

#include <algorithm>
#include <cctype>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd {

// For example, "a/b/P.json" gives "P" and "P.x.json" gives "P.x". A backslash counts as separator
// only when the path has no "/". The result may be empty, as for ".json", and the return value is
// true in every case.
bool DriveCmdCfgHelper::getFileNameFromPath(const std::string& path, std::string& name) {
  std::string rest = path;
  std::size_t sep = rest.rfind('/');
  if (sep == std::string::npos) sep = rest.rfind('\\');
  if (sep != std::string::npos) rest.erase(0, sep + 1);
  const std::size_t dot = rest.rfind('.');
  if (dot != std::string::npos) rest.erase(dot);
  name = rest;
  return true;
}

namespace probe {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {
constexpr std::uint32_t DIA_MAIN = 0x090F0054u;
// Cast to the signed result type so that it can be compared directly with what the helper returns.
constexpr DLR_RESULT DL_INVALID_VALUE_C = static_cast<DLR_RESULT>(0x8001000Du);

std::string upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char may hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
const char* dlName(DLR_RESULT r) { return DlResult(static_cast<std::uint32_t>(r)).toString(); }
// Data-layer results signal failure by their sign: 0x80010001 becomes negative as a 32-bit signed
// number, while 0 counts as success.
bool dlFailed(DLR_RESULT r) { return static_cast<std::int32_t>(r) < 0; }

const PersistenceHelperItf* helper() { return Frame::getInstance().getPersistenceHelper(); }

std::string axisNameOf(core::dia::IDia& dia) { return dia.getObjName(); }

// The persistence parameters of a request through the kernel's manager, or
// its static form when no extension interface is there.
std::uint32_t extract(const Variant& request, std::string& path, std::string& id, std::string& phase) {
  core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::cfg::IExtCfgMgr* mgr = ext != nullptr ? ext->getExtCfgMgr() : nullptr;
  return mgr != nullptr ? mgr->extractPersistenceData(request, path, id, phase)
                        : core::cfg::ExtCfgMgr::extractPersistenceDataS(request, path, id, phase);
}

// A failed listing: what the folder's absence answers.
std::uint32_t listing(const Variant& request, const std::string& folder, const std::string& pattern,
                      std::vector<std::string>& names, DLR_RESULT& r) {
  // Two answers leave this function: r keeps the raw data-layer result, and the return value says
  // whether the request as a whole has failed. They differ for 0x8001000D, where r is a failure
  // but the return value is BR_OK, so an axis without probe files does not break a load. Callers
  // must therefore look at r before they use the names.
  const PersistenceHelperItf* h = helper();
  if (h == nullptr || h->PST_browseDirectoryRegex2 == nullptr) {
    r = static_cast<DLR_RESULT>(0x80010001u);
    return BR_FAILED;
  }
  r = h->PST_browseDirectoryRegex2(h->handle, &request, &folder, false, &pattern, &names);
  if (!dlFailed(r)) return BR_OK;
  return r == DL_INVALID_VALUE_C ? BR_OK : BR_FAILED;
}

// The root folder, then the probe folder with the axis name for its "*":
// motion/Axis/<axis>/Probe/. The persistence helper keeps every path below
// the request's configuration path, whatever the axis is called.
std::string probeFolder(const std::string& root, std::string folder, const std::string& axisName) {
  // Only the first "*" is replaced, so a "*" inside the axis name is left alone.
  const std::size_t at = folder.find('*');
  if (at != std::string::npos) folder.replace(at, 1, axisName);
  return root + folder;
}

// SINGLE_CFG_PROBE with the axis and the probe name for its two "*".
std::string nodeAddress(const std::string& axisName, const std::string& probeName) {
  std::string address = SINGLE_CFG_PROBE;
  // With axis "X" and probe "P" the first "*" is found at position 11, and the result is
  // "motion/axs/X/cfg/functions/probe/P". The second search starts behind the inserted axis name,
  // so a "*" within that name is not mistaken for the probe's place. Both replacements rely on
  // SINGLE_CFG_PROBE having two "*".
  std::size_t at = address.find('*');
  address.replace(at, 1, axisName);
  at = address.find('*', at + axisName.size());
  address.replace(at, 1, probeName);
  return address;
}
}  // namespace

DriveCmdProbeCfg::DriveCmdProbeCfg(core::dia::IDia* dia) : m_probeMgr(std::make_shared<ProbeManager>(dia)) {}

// Copies the contents probe by probe into the probes this object already has, rather than sharing
// the manager of the source. Pointers handed out earlier thus stay valid and see the new values. A
// source of another type changes nothing, and a probe missing on either side is traced and skipped
// while the rest is still copied.
core::cfg::IExtCfgBase& DriveCmdProbeCfg::operator=(const core::cfg::IExtCfgBase& other) {
  if (&other == this) return *this;
  const auto* src = dynamic_cast<const DriveCmdProbeCfg*>(&other);
  if (src == nullptr) return *this;
  std::vector<std::string> names;
  src->m_probeMgr->getProbeNames(names);
  for (const std::string& name : names) {
    std::shared_ptr<IProbe> from = src->m_probeMgr->findProbe(name);
    std::shared_ptr<IProbe> to = m_probeMgr->findProbe(name);
    if (!from || !to) {
      DRVCMD_TRACE_ERR("Probe not found in source or destination. [%s]", name.c_str());
      continue;
    }
    *to = *from;
  }
  // Taken over last, after the probe contents it describes.
  m_dirty.store(src->getDirtyFlag(), std::memory_order_release);
  return *this;
}

std::unique_ptr<core::cfg::IExtCfgBase> DriveCmdProbeCfg::createProbeCfg(core::IObj* axis) {
  // A null axis is accepted and gives a configuration whose probe manager has no diagnosis object.
  return std::make_unique<DriveCmdProbeCfg>(axis != nullptr ? axis->getDiagnosis() : nullptr);
}

bool DriveCmdProbeCfg::validateProbeCfg(core::IObj*, core::cfg::IExtCfgBase*, core::dia::IDia*) { return true; }

// Entry for all load phases. The persistence helper and the type of the configuration are checked
// first, since the loading flag below already needs cfg. A failure to extract the parameters is
// returned with its own code.
std::uint32_t DriveCmdProbeCfg::loadProbe(core::cfg::IExtCfgBase& base, core::IObj& axis, core::dia::IDia& dia,
                                          const Variant& request) {
  auto* cfg = dynamic_cast<DriveCmdProbeCfg*>(&base);
  const PersistenceHelperItf* h = helper();
  if (h == nullptr || cfg == nullptr) {
    DRVCMD_TRACE_ERR("%s", "Null-Pointer detected! Abort load probe configuration...");
    return BR_NO_HELPER;
  }
  // Holds the flag for as long as this function runs and clears it in the destructor, so no return
  // path can leave it set and block later saves. It covers the query phase as well as the actual
  // load.
  struct Loading {
    std::atomic<bool>& flag;
    explicit Loading(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_release); }
    ~Loading() { flag.store(false, std::memory_order_release); }
  } loading(cfg->m_loading);
  std::string path, id, phase;
  const std::uint32_t x = extract(request, path, id, phase);
  if ((x & 0x80000000u) != 0) {
    DRVCMD_TRACE_ERR("%s", "Could not extract persistence parameters.");
    return x;
  }
  std::string absolute;
  const std::string root = cfg->m_rootFolder;
  // The absolute path only names the source in the diagnosis, so the result is ignored and a
  // failure here does not stop the load.
  if (h->PST_getAbsolutePath != nullptr) (void)h->PST_getAbsolutePath(h->handle, &request, &root, &absolute);
  dia.clear();
  dia.setCmdSourceInfo(core::dia::CmdSourceType::FILE, absolute.c_str(), 0);
  // The phase is compared in upper case, so "load" and "Load" both start the load. Any phase other
  // than QUERY and LOAD is traced and answered with BR_OK.
  const std::string p = upper(phase);
  if (p == "QUERY") return queryProbeCfgLoad(request, id, *cfg, axis, dia);
  if (p == "LOAD") return executeProbeCfgLoad(request, id, *cfg, axis, dia);
  DRVCMD_TRACE_MSG("Loading motion probe configuration in phase %s. No actual loading executed. [%s]", phase.c_str(),
                   id.c_str());
  return BR_OK;
}

// Only lists the folder and loads nothing. An absent configuration is traced but still accepted,
// because listing turns that case into BR_OK.
std::uint32_t DriveCmdProbeCfg::queryProbeCfgLoad(const Variant& request, const std::string& id, DriveCmdProbeCfg& cfg,
                                                  core::IObj&, core::dia::IDia& dia) {
  const std::string axisName = axisNameOf(dia);
  const std::string folder = probeFolder(cfg.m_rootFolder, cfg.m_probeFolder, axisName);
  std::vector<std::string> names;
  DLR_RESULT r = static_cast<DLR_RESULT>(0);
  const std::uint32_t result = listing(request, folder, cfg.m_filePattern, names, r);
  if (dlFailed(r)) {
    DRVCMD_TRACE_MSG("There is no probe configuration in folder %s; dlResult: %s [%s]", folder.c_str(), dlName(r),
                     id.c_str());
  }
  return result;
}

// The file list is complete and checked before the first file is loaded; a failed gathering step
// ends the load with its code.
std::uint32_t DriveCmdProbeCfg::executeProbeCfgLoad(const Variant& request, const std::string& id,
                                                    DriveCmdProbeCfg& cfg, core::IObj&, core::dia::IDia& dia) {
  const std::string axisName = axisNameOf(dia);
  std::vector<FileInformation> files;
  const std::uint32_t r = executeProbeCfgLoadGatherData(cfg, axisName, request, id, dia, files);
  if ((r & 0x80000000u) != 0) return r;
  return executeProbeCfgLoadObjects(files, id, request, dia);
}

std::uint32_t DriveCmdProbeCfg::executeProbeCfgLoadGatherData(DriveCmdProbeCfg& cfg, const std::string& axisName,
                                                              const Variant& request, const std::string& id,
                                                              core::dia::IDia&, std::vector<FileInformation>& files) {
  const std::string folder = probeFolder(cfg.m_rootFolder, cfg.m_probeFolder, axisName);
  std::vector<std::string> names;
  DLR_RESULT r = static_cast<DLR_RESULT>(0);
  const std::uint32_t listed = listing(request, folder, cfg.m_filePattern, names, r);
  // Returns what listing decided: BR_OK with no files for 0x8001000D, which makes the following
  // load step a no-op, and BR_FAILED for the others.
  if (dlFailed(r)) {
    DRVCMD_TRACE_MSG("Error %s on folder browse of %s [%s]", dlName(r), folder.c_str(), id.c_str());
    return listed;
  }
  // Sorted so that the load order does not depend on the order in which the folder was listed.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string bare;
    DriveCmdCfgHelper::getFileNameFromPath(n, bare);
    // One file with a name other than the two known probes rejects the whole set. Entries gathered
    // up to then are dropped by the caller, which does not go on to the load step.
    if (bare != PROBE_NAME_1 && bare != PROBE_NAME_2) return BR_INVALID_DATA;
    // For axis "X" and file "P.json" this pairs "motion/Axis/X/Probe/P.json" with
    // "motion/axs/X/cfg/functions/probe/P".
    files.push_back({folder + bare + ".json", bare, nodeAddress(axisName, bare)});
  }
  return BR_OK;
}

std::uint32_t DriveCmdProbeCfg::executeProbeCfgLoadObjects(const std::vector<FileInformation>& files,
                                                           const std::string& id, const Variant& request,
                                                           core::dia::IDia& dia) {
  const PersistenceHelperItf* h = helper();
  // Stops at the first file that fails and returns BR_FAILED; files loaded before it are not
  // rolled back here. An empty list succeeds.
  for (const FileInformation& f : files) {
    const DLR_RESULT r = h != nullptr && h->PST_loadDataaddress2 != nullptr
                             ? h->PST_loadDataaddress2(h->handle, &request, &f.path, &f.address)
                             : static_cast<DLR_RESULT>(0x80010001u);
    if (dlFailed(r)) {
      PersistenceDetailDiag last;
      // Fetched right after the failed call, before another helper call could replace the last
      // error. Without this function the detail text keeps its initial value.
      if (h != nullptr && h->PST_getLastError != nullptr) (void)h->PST_getLastError(h->handle, &last);
      dia.setNewDiag(DIA_MAIN, 0x0C560222u, __FILE__, __func__, __LINE__, "DlResult: %s, Detail: %s [%s]", dlName(r),
                     last.detail.c_str(), id.c_str());
      dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      return BR_FAILED;
    }
  }
  return BR_OK;
}

std::uint32_t DriveCmdProbeCfg::saveProbe(core::cfg::IExtCfgBase& base, core::IObj& axis, core::dia::IDia& dia,
                                          const Variant& request) {
  DRVCMD_TRACE_MSG("%s", "Start to save the Ordix MOTION probe configuration.");
  auto* cfg = dynamic_cast<DriveCmdProbeCfg*>(&base);
  // Checked before the request is read, as the worker needs the configuration for its folder
  // names, probe names and loading flag.
  if (helper() == nullptr || cfg == nullptr) {
    DRVCMD_TRACE_ERR("%s", "Null-Pointer detected! Abort save probe configuration...");
    return BR_NO_HELPER;
  }
  std::string path, id, phase;
  const std::uint32_t x = extract(request, path, id, phase);
  if ((x & 0x80000000u) != 0) {
    DRVCMD_TRACE_ERR("%s", "Could not extract persistence parameters.");
    return x;
  }
  if (upper(phase) == "SAVE") return executeProbeCfgSave(request, id, *cfg, axis, dia);
  DRVCMD_TRACE_MSG("Saving axis probe configuration in phase %s. No actual saving executed. [%s]", phase.c_str(),
                   id.c_str());
  return BR_OK;
}

std::uint32_t DriveCmdProbeCfg::executeProbeCfgSave(const Variant& request, const std::string& id,
                                                    DriveCmdProbeCfg& cfg, core::IObj&, core::dia::IDia& dia) {
  const std::string axisName = axisNameOf(dia);
  // A save during a load could write a mix of old and new values, so it is refused with its own
  // code and a diagnosis instead of waiting.
  if (cfg.m_loading.load(std::memory_order_acquire)) {
    dia.setNewDiag(DIA_MAIN, 0x0C56022Au, __FILE__, __func__, __LINE__,
                   "Saving not possible: loading currently active [%s]", id.c_str());
    dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return BR_LOAD_ACTIVE;
  }
  const std::string folder = probeFolder(cfg.m_rootFolder, cfg.m_probeFolder, axisName);
  const PersistenceHelperItf* h = helper();
  std::vector<std::string> names;
  cfg.m_probeMgr->getProbeNames(names);
  // The manager supplies only the names; the values come from the node behind each address. The
  // first failure ends the loop, and files written before it stay as they are.
  for (const std::string& name : names) {
    const std::string file = folder + name;
    const std::string address = nodeAddress(axisName, name);
    DRVCMD_TRACE_MSG("Save config %s of axis %s to file: %s [%s]", name.c_str(), axisName.c_str(), file.c_str(),
                     id.c_str());
    const DLR_RESULT r = h != nullptr && h->PST_saveDataaddress2 != nullptr
                             ? h->PST_saveDataaddress2(h->handle, &request, &address, &file)
                             : static_cast<DLR_RESULT>(0x80010001u);
    if (dlFailed(r)) {
      dia.setNewDiag(DIA_MAIN, 0x0C560223u, __FILE__, __func__, __LINE__, "DlResult: %s [%s]", dlName(r), id.c_str());
      dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      return BR_FAILED;
    }
  }
  return BR_OK;
}

}  // namespace probe
}  // namespace motion::drivecmd
