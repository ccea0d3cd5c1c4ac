/*
 * Loads and saves cam tables and the flexprofile groups of axes by deciding which files pair with
 * which data layer nodes and letting the persistence service move the contents. Each entry point
 * reads the phase from the request: a load answers QUERY by checking that the objects concerned
 * may change, and LOAD by listing the folder, deleting objects without a file and then loading
 * file after file, while a save acts on SAVE. Other phases succeed without doing anything. A
 * configuration's load-active flag makes a save refuse to run during a load, and its dirty flag is
 * cleared only once the whole load or save has succeeded. Cam tables made before the kernel builds
 * its configuration wait in a mutex-guarded slot, from which the next SyncCamCfg takes them.
 */
#include "cfg/sync_cam_cfg.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/dia/i_dia.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/frame.h"
#include "obj_register.h"
#include "provider/nodes/node_base.h"

namespace motion::sync {

namespace {

// Failure codes have the top bit set, so callers test them by casting to a signed 32-bit value:
// 0xF060000D becomes negative, while 0x600000 stays positive. Functions here that hand back these
// constants are compared with OK directly.
constexpr std::uint32_t OK = 0x600000u;
constexpr std::uint32_t ERR_NULL = 0xF0600003u;
constexpr std::uint32_t ERR_PARAM = 0xF060000Du;
constexpr std::uint32_t ERR_FILE = 0xF0600013u;
constexpr std::uint32_t ERR_IN_USE = 0xF0600016u;
constexpr std::uint32_t ERR_LOAD_ACTIVE = 0xF0600018u;
// The MAIN and DETAIL values go into diagnoses and are never returned. Each report pairs one main
// code with one detail code.
constexpr std::uint32_t MAIN_IN_USE = 0x080F0E00u;
constexpr std::uint32_t MAIN_FILE = 0x090F0054u;
constexpr std::uint32_t DETAIL_CAM_IN_USE = 0x0C56022Cu;
constexpr std::uint32_t DETAIL_LOAD = 0x0C560222u;
constexpr std::uint32_t DETAIL_SAVE = 0x0C560223u;
constexpr std::uint32_t DETAIL_LOAD_ACTIVE = 0x0C56022Au;
constexpr const char* CAM_NODE = "motion/cfg/functions/sync-motion/point-table/tables/";

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Never returns null, so the result can go straight to a %s in a trace or in fmt.
const char* resultName(comm::datalayer::DlResult r) {
  const char* n = r.toString();
  return n != nullptr ? n : "unknown";
}

// The finished text is passed as an argument to "%s" and not as the format itself, so a percent
// sign in a table name or service detail is printed and not interpreted. The code and description
// must be set before the send.
void report(motion::core::dia::IDia& dia, std::uint32_t mainCode, std::uint32_t detail, const char* file,
            const char* function, std::uint32_t line, const std::string& text) {
  dia.setDiagCode(mainCode, detail, file, function, line);
  dia.setDescriptionFmt("%s", text.c_str());
  dia.sendDiagnosis(file, function, line);
}

// This has to be a macro: __func__ and __LINE__ expand where it is used, so the diagnosis names
// the function that found the problem and not report().
#define SYNC_CFG_REPORT(dia, mainCode, detail, text) report((dia), (mainCode), (detail), __FILE__, __func__, __LINE__, (text))

// C variadic, so that the compiler checks every call's format.
__attribute__((format(printf, 1, 2))) std::string fmt(const char* f, ...) {
  // vsnprintf cuts longer text to 511 characters plus the terminator, so a long name or detail
  // shortens the message but cannot overrun the buffer. The id stands last in these messages and
  // is therefore the first part lost.
  char buf[512];
  va_list a;
  va_start(a, f);
  std::vsnprintf(buf, sizeof buf, f, a);
  va_end(a);
  return buf;
}

// The helper is fetched anew at each use and may be null. Its entries are plain function pointers
// that can be null on their own, which is why callers check the helper and also the entry they
// need.
const PersistenceHelperItf* persistence() { return Frame::getInstance().getPersistenceHelper(); }

// A file named ".json" gives no name: its node address would be the table
// collection's, no node would serve the table, and every save would fail.
bool camNameUsable(const std::string& name) { return !name.empty(); }

}  // namespace

// Cuts everything up to the last separator and then from the last dot on:
// "motion/System/Pointtables/curve.v2.json" gives "curve.v2". A backslash counts as separator only
// if the path has no slash. A name without a dot stays whole, ".json" gives an empty name, and the
// return value is true in each case.
bool SyncCfgHelper::getFileNameFromPath(const std::string& path, std::string& name) {
  std::size_t p = path.rfind('/');
  if (p == std::string::npos) p = path.rfind('\\');
  std::string last = p == std::string::npos ? path : path.substr(p + 1);
  const std::size_t dot = last.rfind('.');
  if (dot != std::string::npos) last.erase(dot);
  name = last;
  return true;
}

// The result holds every existing object: first those that also have a file, then those that have
// none. With files B and D and existing tables A, B and C it becomes B, A, C. D is left out
// because it doesn't exist yet and so can't be in use. New entries are appended to what `result`
// already holds.
bool SyncCfgHelper::determineObjectsToBeModified(std::vector<std::string>& names, std::vector<std::string>& existing,
                                                 std::vector<std::string>& result) {
  // The set algorithms below need sorted ranges. The sort works on the caller's own vectors, so
  // their order changes.
  std::sort(names.begin(), names.end());
  std::sort(existing.begin(), existing.end());
  std::set_intersection(existing.begin(), existing.end(), names.begin(), names.end(), std::back_inserter(result));
  std::set_difference(existing.begin(), existing.end(), names.begin(), names.end(), std::back_inserter(result));
  return true;
}

namespace {
// Configuration path, id and phase of a PersistenceParam, through the
// kernel's extension configuration manager.
std::uint32_t extract(const SyncCamCfg::Variant& param, std::string& path, std::string& id, std::string& phase) {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  motion::core::cfg::IExtCfgMgr* mgr = ext != nullptr ? ext->getExtCfgMgr() : nullptr;
  // Without the manager the request can't be read. ERR_PARAM is negative when cast, so callers
  // handle this like a failed extraction.
  if (mgr == nullptr) return ERR_PARAM;
  return mgr->extractPersistenceData(param, path, id, phase);
}
}  // namespace

namespace {
// The tables an extension uses between its registration and the kernel's
// next build of the system's extension configuration: a configuration the
// kernel built before the registration gets this part only then.
std::mutex g_pendingMutex;
// Holds at most one manager, and is empty again once a configuration has taken it or the
// registration has been withdrawn. Access it only with g_pendingMutex held.
std::shared_ptr<CamTableMgr> g_pendingTables;

std::shared_ptr<CamTableMgr> takePendingOrNew() {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  // The move empties the slot while the lock is held, so only one configuration can take over the
  // waiting tables. The next one finds null and starts with a manager of its own.
  if (g_pendingTables != nullptr) return std::move(g_pendingTables);
  return std::make_shared<CamTableMgr>();
}
}  // namespace

// The frame and the pending slot share one manager, so tables added through the frame before the
// configuration is built are already in it when the constructor picks it up.
void provideCamTablesUntilBuilt() {
  auto tables = std::make_shared<CamTableMgr>();
  {
    // The lock covers just the assignment to the slot. The frame is called after it is released,
    // so g_pendingMutex is not held during foreign code.
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pendingTables = tables;
  }
  Frame::getInstance().setCamTableMgr(std::move(tables));
}

void dropPendingCamTables() {
  // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
  // released first. If this was the last reference, the manager and its tables are destroyed
  // outside the lock.
  std::shared_ptr<CamTableMgr> dropped;
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  dropped = std::move(g_pendingTables);
}

// Building a configuration has an effect beyond the object: it empties the pending slot, if
// filled, and hands its table manager to the frame. The folder strings end in a slash because file
// names are appended to them directly.
SyncCamCfg::SyncCamCfg()
    : m_camTableMgr(takePendingOrNew()),
      m_motionFolder("motion/"),
      m_cfgFolder("System/Pointtables/"),
      m_fileRegex("(.*)\\.json") {
  Frame::getInstance().setCamTableMgr(m_camTableMgr);
}

// The flag lives in the table manager and not in the configuration. A manager taken over from the
// pending slot therefore brings along its marks for changes made earlier.
bool SyncCamCfg::getDirtyFlag() const { return m_camTableMgr->getDirtyFlag(); }
void SyncCamCfg::clearDirtyFlag() { m_camTableMgr->clearDirtyFlag(); }

// The kernel's interface assigns through the base type. If the other object is not a SyncCamCfg,
// the assignment leaves this one as it is and reports nothing.
motion::core::cfg::IExtCfgBase& SyncCamCfg::operator=(const motion::core::cfg::IExtCfgBase& other) {
  if (const auto* cam = dynamic_cast<const SyncCamCfg*>(&other); cam != nullptr) *this = *cam;
  return *this;
}

// Copies the tables into the manager this object already has and keeps the manager itself, so
// whoever shares the pointer, such as the frame, goes on working with the same object. The
// load-active flag is not copied, as it describes a load running on one particular configuration.
// Self-assignment is skipped.
SyncCamCfg& SyncCamCfg::operator=(const SyncCamCfg& other) {
  if (&other != this) m_camTableMgr->copyAllCamTablesFrom(*other.m_camTableMgr);
  return *this;
}

std::unique_ptr<motion::core::cfg::IExtCfgBase> SyncCamCfg::createCamCfg(motion::core::ISystem*) {
  return std::make_unique<SyncCamCfg>();
}

// Expects `base` to be a SyncCamCfg, since the cast is not checked at run time. The checks on the
// persistence helper come before the load is marked active, so an early ERR_NULL never touches the
// flag.
std::uint32_t SyncCamCfg::loadCam(motion::core::cfg::IExtCfgBase& base, motion::core::ISystem&,
                                  motion::core::dia::IDia& dia, const Variant& param) {
  SyncCamCfg& cfg = static_cast<SyncCamCfg&>(base);
  SYNC_TRACE_MSG("%s", "Start to load the Ordix MOTION cam table configuration.");
  const PersistenceHelperItf* p = persistence();
  if (p == nullptr || p->handle == nullptr || p->PST_getAbsolutePath == nullptr) {
    SYNC_TRACE_ERR("%s", "Null-Pointer detected! Abort load cam table configuration...");
    return ERR_NULL;
  }
  // From here until return, executeCamCfgSave on the same configuration answers ERR_LOAD_ACTIVE.
  // The mark is set for every phase, QUERY included.
  cfg.m_loadActive.store(true, std::memory_order_release);
  // Resets the flag on each way out of the function, exceptions included. With a plain store at
  // the end, an early return such as the failed extraction below would leave saving blocked.
  struct Clear {
    SyncCamCfg& c;
    ~Clear() { c.m_loadActive.store(false, std::memory_order_release); }
  } clear{cfg};
  std::string path, id, phase;
  const std::uint32_t r = extract(param, path, id, phase);
  // Only codes with the top bit set stop the load. A positive code other than OK passes.
  if (static_cast<std::int32_t>(r) < 0) {
    SYNC_TRACE_ERR("%s", "Could not extract persistence parameters.");
    return r;
  }
  // Used only as the source shown in diagnoses. The result of the path lookup is ignored, because
  // the load itself works with the relative paths built from the configured folders.
  std::string absolute;
  (void)p->PST_getAbsolutePath(p->handle, &param, &cfg.m_motionFolder, &absolute);
  dia.clear();
  dia.setCmdSourceInfo(motion::core::dia::CmdSourceType::FILE, absolute.c_str(), 0);
  // The phase is compared in upper case, so "query" and "Query" work too. The traces keep the
  // spelling of the request.
  const std::string ph = upper(phase);
  if (ph == "QUERY") return queryCamCfgLoad(param, id, cfg, dia);
  if (ph == "LOAD") return executeCamCfgLoad(param, id, cfg, dia);
  SYNC_TRACE_MSG("Loading motion cam table configuration in phase %s. No actual loading executed. [%s]", phase.c_str(),
                 id.c_str());
  return OK;
}

// Unlike loadCam this sets no flag. It only hands the SAVE phase on to executeCamCfgSave, which
// checks whether a load is running.
std::uint32_t SyncCamCfg::saveCam(motion::core::cfg::IExtCfgBase& base, motion::core::ISystem&,
                                  motion::core::dia::IDia& dia, const Variant& param) {
  SyncCamCfg& cfg = static_cast<SyncCamCfg&>(base);
  SYNC_TRACE_MSG("%s", "Start to save the Ordix MOTION cam table configuration.");
  if (persistence() == nullptr) {
    SYNC_TRACE_ERR("%s", "Null-Pointer detected! Abort save cam table configuration...");
    return ERR_NULL;
  }
  std::string path, id, phase;
  const std::uint32_t r = extract(param, path, id, phase);
  if (static_cast<std::int32_t>(r) < 0) {
    SYNC_TRACE_ERR("%s", "Could not extract persistence parameters.");
    return r;
  }
  if (upper(phase) == "SAVE") return executeCamCfgSave(param, id, cfg, dia);
  SYNC_TRACE_MSG("Saving motion cam table configuration in phase %s. No actual saving executed. [%s]", phase.c_str(),
                 id.c_str());
  return OK;
}

namespace {

// Lists the cam folder; `done` set when the phase ends with `result`.
bool listCamFolder(const SyncCamCfg::Variant& param, const std::string& folder, const std::string& regex,
                   const std::string& id, bool query, std::vector<std::string>& paths, std::uint32_t& result) {
  const PersistenceHelperItf* p = persistence();
  if (p == nullptr || p->PST_browseDirectoryRegex2 == nullptr) {
    result = ERR_NULL;
    return false;
  }
  const comm::datalayer::DlResult r =
      static_cast<comm::datalayer::DlResult>(p->PST_browseDirectoryRegex2(p->handle, &param, &folder, false, &regex, &paths));
  if (r != comm::datalayer::DL_OK) {
    if (query) {
      SYNC_TRACE_MSG("There is no cam table configuration in folder %s; dlResult: %s [%s]", folder.c_str(),
                     resultName(r), id.c_str());
    } else {
      SYNC_TRACE_MSG("Error %s on folder browse of %s [%s]", resultName(r), folder.c_str(), id.c_str());
    }
    // DL_INVALID_VALUE is taken to mean that the folder isn't there, which is a normal state and
    // ends the phase with OK. Other failures become ERR_FILE. The caller sees false in both cases
    // and must return `result` as it stands.
    result = r == static_cast<uint32_t>(comm::datalayer::DL_INVALID_VALUE) ? OK : ERR_FILE;
    return false;
  }
  // Sorting makes the load order, and with it the first file to fail, independent of the order in
  // which the service lists the directory.
  std::sort(paths.begin(), paths.end());
  return true;
}

}  // namespace

// Changes nothing and only tells whether a LOAD could go ahead. A missing folder gives OK, because
// the LOAD phase would then leave the tables alone as well.
std::uint32_t SyncCamCfg::queryCamCfgLoad(const Variant& param, const std::string& id, SyncCamCfg& cfg,
                                          motion::core::dia::IDia& dia) {
  std::vector<std::string> paths;
  std::uint32_t result = OK;
  if (!listCamFolder(param, cfg.m_motionFolder + cfg.m_cfgFolder, cfg.m_fileRegex, id, true, paths, result)) {
    return result;
  }
  std::vector<std::string> names;
  for (const auto& path : paths) {
    std::string n;
    SyncCfgHelper::getFileNameFromPath(path, n);
    names.push_back(n);
  }
  // Tables without a file matter here too, because the load would delete them. With tables A and B
  // and only B.json in the folder, B would be overwritten and A removed, so both must be editable.
  // The first one in use ends the query with a diagnosis.
  std::vector<std::string> existing = cfg.m_camTableMgr->getCamTableNames();
  std::vector<std::string> touched;
  SyncCfgHelper::determineObjectsToBeModified(names, existing, touched);
  for (const auto& n : touched) {
    if (!cfg.m_camTableMgr->camTableEditable(n)) {
      SYNC_CFG_REPORT(dia, MAIN_IN_USE, DETAIL_CAM_IN_USE,
                      fmt("Cam table %s is currently in use and cannot be changed [%s]", n.c_str(), id.c_str()));
      return ERR_IN_USE;
    }
  }
  return OK;
}

// Each step runs only if the one before returned OK. A failure leaves the dirty flag as it is, and
// steps already done are not undone: tables removed before a failing file stay removed.
std::uint32_t SyncCamCfg::executeCamCfgLoad(const Variant& param, const std::string& id, SyncCamCfg& cfg,
                                            motion::core::dia::IDia& dia) {
  std::vector<FileInformation> files;
  std::vector<std::string> toRemove;
  bool listed = false;
  std::uint32_t r = gatherData(cfg, param, id, files, toRemove, listed);
  if (r != OK) return r;
  // Without the folder nothing is loaded, and changes not yet saved stay marked.
  if (!listed) return OK;
  r = executeCamCfgLoadDeleteObj(toRemove, cfg, id);
  if (r != OK) return r;
  r = executeCamCfgLoadObjects(files, cfg, param, dia, id);
  if (r != OK) return r;
  cfg.m_camTableMgr->clearDirtyFlag();
  return OK;
}

// Gives the gathering step without the `listed` result. A missing folder and an empty one both
// return OK here, but only the empty one puts all existing tables into `namesToRemove`.
std::uint32_t SyncCamCfg::executeCamCfgLoadGatherData(SyncCamCfg& cfg, const Variant& param, const std::string& id,
                                                      std::vector<FileInformation>& files,
                                                      std::vector<std::string>& namesToRemove) {
  bool listed = false;
  return gatherData(cfg, param, id, files, namesToRemove, listed);
}

std::uint32_t SyncCamCfg::gatherData(SyncCamCfg& cfg, const Variant& param, const std::string& id,
                                     std::vector<FileInformation>& files, std::vector<std::string>& namesToRemove,
                                     bool& listed) {
  std::vector<std::string> paths;
  std::uint32_t result = OK;
  // Tells the caller a missing folder from an empty one, as both return OK. Without it
  // executeCamCfgLoad would clear the dirty flag although nothing was loaded.
  listed = false;
  // A missing folder ends the load here with success: nothing to gather,
  // nothing to remove.
  if (!listCamFolder(param, cfg.m_motionFolder + cfg.m_cfgFolder, cfg.m_fileRegex, id, false, paths, result)) {
    return result;
  }
  listed = true;
  for (const auto& path : paths) {
    FileInformation f;
    // The path is rebuilt from the bare name. A file curve.json gives
    // "motion/System/Pointtables/curve.json" and the node
    // "motion/cfg/functions/sync-motion/point-table/tables/curve".
    SyncCfgHelper::getFileNameFromPath(path, f.m_name);
    f.m_filePath = cfg.m_motionFolder + cfg.m_cfgFolder + f.m_name + ".json";
    // A name that would address another node builds no node address and
    // fails the load where it comes.
    if (camNameUsable(f.m_name)) f.m_nodeAddress = CAM_NODE + f.m_name;
    files.push_back(std::move(f));
  }
  // After a load the set of tables should match the folder, so each table whose name has no file
  // is marked for removal. Names are compared exactly, including case.
  for (const auto& n : cfg.m_camTableMgr->getCamTableNames()) {
    const bool inFiles = std::any_of(files.begin(), files.end(), [&](const FileInformation& f) { return f.m_name == n; });
    if (!inFiles) namesToRemove.push_back(n);
  }
  return OK;
}

// Goes on after a failure, so every table that can be removed is removed and each one that can't
// is traced. A single failure still makes the result ERR_IN_USE, and executeCamCfgLoad then loads
// no files.
std::uint32_t SyncCamCfg::executeCamCfgLoadDeleteObj(const std::vector<std::string>& namesToRemove, SyncCamCfg& cfg,
                                                     const std::string& id) {
  bool ok = true;
  for (const auto& n : namesToRemove) {
    if (static_cast<std::int32_t>(cfg.m_camTableMgr->removeCamTable(n)) < 0) {
      SYNC_TRACE_ERR("Could not delete cam table with name: %s [%s]", n.c_str(), id.c_str());
      ok = false;
    }
  }
  return ok ? OK : ERR_IN_USE;
}

std::uint32_t SyncCamCfg::executeCamCfgLoadObjects(const std::vector<FileInformation>& files, SyncCamCfg& cfg,
                                                   const Variant& param, motion::core::dia::IDia& dia,
                                                   const std::string& id) {
  const PersistenceHelperItf* p = persistence();
  if (p == nullptr || p->PST_loadDataaddress2 == nullptr) return ERR_NULL;
  // Taken once before the loop, so it shows the tables as they were before this load added any.
  const std::vector<std::string> existing = cfg.m_camTableMgr->getCamTableNames();
  for (const auto& f : files) {
    if (f.m_nodeAddress.empty()) {
      // The joined string is a temporary that lives until the end of the whole statement, so its
      // c_str() stays valid while fmt copies the text.
      SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_LOAD,
                      fmt("DlResult: %s, Detail: %s [%s]", resultName(comm::datalayer::DL_INVALID_ADDRESS),
                          ("no valid cam table name: " + f.m_name).c_str(), id.c_str()));
      return ERR_FILE;
    }
    // The table is added before its node is addressed by the load call below. Tables that already
    // exist are kept and filled again from their file.
    if (std::find(existing.begin(), existing.end(), f.m_name) == existing.end()) {
      (void)cfg.m_camTableMgr->addCamTable(f.m_name);
    }
    const auto r = static_cast<comm::datalayer::DlResult>(
        p->PST_loadDataaddress2(p->handle, &param, &f.m_filePath, &f.m_nodeAddress));
    if (r != comm::datalayer::DL_OK) {
      // The last-error entry is optional in the helper. Without it the detail is simply empty and
      // the diagnosis still carries the result name.
      PersistenceDetailDiag last;
      if (p->PST_getLastError != nullptr) (void)p->PST_getLastError(p->handle, &last);
      SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_LOAD,
                      fmt("DlResult: %s, Detail: %s [%s]", resultName(r), last.detail.c_str(), id.c_str()));
      return ERR_FILE;
    }
  }
  return OK;
}

// Writes one file for each table present. With no tables the loop does nothing, the dirty flag is
// cleared and the save succeeds. The first failing table ends the save with the flag untouched, so
// the changes still count as unsaved.
std::uint32_t SyncCamCfg::executeCamCfgSave(const Variant& param, const std::string& id, SyncCamCfg& cfg,
                                            motion::core::dia::IDia& dia) {
  // The acquire load pairs with the release stores in loadCam: a save that sees the flag cleared
  // also sees what the load wrote before clearing it.
  if (cfg.m_loadActive.load(std::memory_order_acquire)) {
    SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_LOAD_ACTIVE, fmt("Saving not possible: loading currently active [%s]", id.c_str()));
    return ERR_LOAD_ACTIVE;
  }
  const PersistenceHelperItf* p = persistence();
  if (p == nullptr || p->PST_saveDataaddress2 == nullptr) return ERR_NULL;
  for (const auto& n : cfg.m_camTableMgr->getCamTableNames()) {
    const FileInformation f{cfg.m_motionFolder + cfg.m_cfgFolder + n + ".json", n, CAM_NODE + n};
    SYNC_TRACE_MSG("Save cam table %s to file: %s [%s]", n.c_str(), f.m_filePath.c_str(), id.c_str());
    // The argument order follows the direction of the data: saving passes node and then file,
    // loading passes file and then node. Both are string pointers, so the compiler wouldn't notice
    // a swap.
    const auto r = static_cast<comm::datalayer::DlResult>(
        p->PST_saveDataaddress2(p->handle, &param, &f.m_nodeAddress, &f.m_filePath));
    if (r != comm::datalayer::DL_OK) {
      SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_SAVE, fmt("DlResult: %s [%s]", resultName(r), id.c_str()));
      return ERR_FILE;
    }
  }
  cfg.m_camTableMgr->clearDirtyFlag();
  return OK;
}

namespace {

constexpr std::uint32_t DETAIL_FLEX_IN_USE = 0x0C56022Du;
constexpr std::uint32_t DETAIL_FLEX_NAME = 0x0C550606u;
// The one profile whose groups are loaded, saved and validated here. If the manager doesn't have
// it there are no groups: query, delete and validate succeed at once, and a save writes no files.
constexpr const char* FLEX_BASIC = "flexprofileBasic";

// Axis "X" and group "2" give
// "motion/axs/X/cfg/functions/coupling/sync-motion/flexprofile/profiles/2". The same form is used
// for load, save and validation, so a change here affects all three.
std::string flexNode(const std::string& axis, const std::string& group) {
  return "motion/axs/" + axis + "/cfg/functions/coupling/sync-motion/flexprofile/profiles/" + group;
}

// Lists the axis' folder; false when the phase ends with `result`.
bool listFlexFolder(const SyncCamCfg::Variant& param, const std::string& folder, const std::string& regex,
                    const std::string& id, bool query, std::vector<std::string>& names, std::uint32_t& result) {
  const PersistenceHelperItf* p = persistence();
  if (p == nullptr || p->PST_browseDirectoryRegex2 == nullptr) {
    result = ERR_NULL;
    return false;
  }
  std::vector<std::string> paths;
  const auto r = static_cast<comm::datalayer::DlResult>(
      p->PST_browseDirectoryRegex2(p->handle, &param, &folder, false, &regex, &paths));
  if (r != comm::datalayer::DL_OK) {
    if (query) {
      SYNC_TRACE_MSG("There is no flexprofile configuration in folder %s; dlResult: %s [%s]", folder.c_str(),
                     resultName(r), id.c_str());
    } else {
      SYNC_TRACE_MSG("Error %s on folder browse of %s [%s]", resultName(r), folder.c_str(), id.c_str());
    }
    // Same rule as for cam tables: DL_INVALID_VALUE stands for a folder that isn't there and ends
    // the phase with OK, anything else with ERR_FILE.
    result = r == static_cast<uint32_t>(comm::datalayer::DL_INVALID_VALUE) ? OK : ERR_FILE;
    return false;
  }
  std::sort(paths.begin(), paths.end());
  // Appends bare names in the order of the sorted paths. An empty folder returns true with no
  // names, which lets a load go on and delete all groups.
  for (const auto& path : paths) {
    std::string n;
    SyncCfgHelper::getFileNameFromPath(path, n);
    names.push_back(n);
  }
  return true;
}

// The axis name of the folder: the object name of the axis' own diagnosis
// object (the request's when the axis has none).
std::string axisNameOf(motion::core::IObj& axis, const motion::core::dia::IDia& dia) {
  const motion::core::dia::IDia* own = axis.getDiagnosis();
  return own != nullptr ? own->getObjName() : dia.getObjName();
}

}  // namespace

std::string SyncFlexCfg::folderOf(const std::string& axisName) const {
  std::string folder = m_cfgFolder;
  if (const std::size_t star = folder.find('*'); star != std::string::npos) folder.replace(star, 1, axisName);
  return m_motionFolder + folder;
}

// Asks only about groups that have a file, unlike the cam table query, which covers every existing
// table. A group that the load would delete is not checked here; if it can't be removed, that
// shows up in executeFlexCfgLoadDeleteObj.
std::uint32_t SyncFlexCfg::queryFlexCfgLoad(const Variant& param, const std::string& id, SyncFlexCfg& cfg,
                                            motion::core::IObj& axis, motion::core::dia::IDia& dia) {
  std::vector<std::string> names;
  std::uint32_t result = OK;
  if (!listFlexFolder(param, cfg.folderOf(axisNameOf(axis, dia)), cfg.m_fileRegex, id, true, names, result)) {
    return result;
  }
  const std::shared_ptr<IFlexprofile> basic = cfg.getFlexprofileMgr()->findProfile(FLEX_BASIC);
  if (!basic) return OK;
  for (const auto& n : names) {
    bool editable = true;
    DiagDataRT diag;
    // Only a successful answer of "not editable" blocks the load. If the question itself fails,
    // for instance with a negative code, the group does not count as in use.
    if (static_cast<std::int32_t>(basic->isEditable(n, editable, std::string(), diag)) >= 0 && !editable) {
      SYNC_CFG_REPORT(dia, MAIN_IN_USE, DETAIL_FLEX_IN_USE,
                      fmt("Flexprofile %s is currently in use and cannot be changed [%s]", n.c_str(), id.c_str()));
      return ERR_IN_USE;
    }
  }
  return OK;
}

std::uint32_t SyncFlexCfg::gatherData(SyncFlexCfg& cfg, const std::string& axisName, const Variant& param,
                                      const std::string& id, motion::core::dia::IDia& dia,
                                      std::vector<FileInformation>& files, bool& listed) {
  std::vector<std::string> names;
  std::uint32_t result = OK;
  listed = false;
  const std::string folder = cfg.folderOf(axisName);
  if (!listFlexFolder(param, folder, cfg.m_fileRegex, id, false, names, result)) return result;
  listed = true;
  // Collected apart from the caller's list, so a forbidden name leaves `files` without a partial
  // set.
  std::vector<FileInformation> gathered;
  for (const auto& n : names) {
    // The comparison is on the exact text, so "4" and also "01" are refused. One such file stops
    // the whole load, and it does so before any group has been deleted.
    if (n != "0" && n != "1" && n != "2" && n != "3") {
      SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_FLEX_NAME,
                      fmt("Only '0', '1', '2', '3' are allowed as flexprofile name [%s]", id.c_str()));
      return ERR_PARAM;
    }
    gathered.push_back(FileInformation{folder + n + ".json", n, flexNode(axisName, n)});
  }
  files.insert(files.end(), gathered.begin(), gathered.end());
  return OK;
}

std::uint32_t SyncFlexCfg::executeFlexCfgLoadGatherData(SyncFlexCfg& cfg, const std::string& axisName,
                                                        const Variant& param, const std::string& id,
                                                        motion::core::dia::IDia& dia,
                                                        std::vector<FileInformation>& files) {
  bool listed = false;
  return gatherData(cfg, axisName, param, id, dia, files, listed);
}

// Removes the groups that have no file, so that the axis matches its folder afterwards. It stops
// at the first group that can't be removed, while the cam table counterpart tries them all. Groups
// with a file are left in place for the load that follows.
std::uint32_t SyncFlexCfg::executeFlexCfgLoadDeleteObj(SyncFlexCfg& cfg, const std::string& axisName,
                                                       const std::string& id,
                                                       const std::vector<FileInformation>& files) {
  const std::shared_ptr<IFlexprofile> basic = cfg.getFlexprofileMgr()->findProfile(FLEX_BASIC);
  if (!basic) return OK;
  std::vector<std::string> groups;
  basic->getAllGroupNames(groups);
  for (const auto& g : groups) {
    const bool inFiles = std::any_of(files.begin(), files.end(), [&](const FileInformation& f) { return f.m_name == g; });
    if (inFiles) continue;
    DiagDataRT diag;
    if (static_cast<std::int32_t>(basic->removeGroupSegments(g, std::string(), diag)) < 0) {
      SYNC_TRACE_ERR("Deleting flexprofile %s on axis %s failed. [%s]", g.c_str(), axisName.c_str(), id.c_str());
      return ERR_IN_USE;
    }
  }
  return OK;
}

// No group is created here beforehand, unlike the cam tables: the file is passed straight to the
// group's node. The first failure ends the load, and groups loaded before it keep their new
// contents.
std::uint32_t SyncFlexCfg::executeFlexDfgLoadObjects(const std::vector<FileInformation>& files, const std::string& id,
                                                     const Variant& param, motion::core::dia::IDia& dia) {
  const PersistenceHelperItf* p = persistence();
  if (p == nullptr || p->PST_loadDataaddress2 == nullptr) return ERR_NULL;
  for (const auto& f : files) {
    const auto r = static_cast<comm::datalayer::DlResult>(
        p->PST_loadDataaddress2(p->handle, &param, &f.m_filePath, &f.m_nodeAddress));
    if (r != comm::datalayer::DL_OK) {
      PersistenceDetailDiag last;
      if (p->PST_getLastError != nullptr) (void)p->PST_getLastError(p->handle, &last);
      SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_LOAD,
                      fmt("DlResult: %s, Detail: %s [%s]", resultName(r), last.detail.c_str(), id.c_str()));
      return ERR_FILE;
    }
  }
  return OK;
}

// Names are checked while gathering, so a bad file name is found before anything changes. Deleting
// comes next, then loading, and the dirty flag is cleared last so that a failure on the way leaves
// it as it was.
std::uint32_t SyncFlexCfg::executeFlexCfgLoad(const Variant& param, const std::string& id, SyncFlexCfg& cfg,
                                              motion::core::IObj& axis, motion::core::dia::IDia& dia) {
  const std::string axisName = axisNameOf(axis, dia);
  std::vector<FileInformation> files;
  bool listed = false;
  std::uint32_t r = gatherData(cfg, axisName, param, id, dia, files, listed);
  if (r != OK) return r;
  // Without the folder nothing is loaded, and changes not yet saved stay marked.
  if (!listed) return OK;
  r = executeFlexCfgLoadDeleteObj(cfg, axisName, id, files);
  if (r != OK) return r;
  r = executeFlexDfgLoadObjects(files, id, param, dia);
  if (r != OK) return r;
  cfg.getFlexprofileMgr()->clearDirtyFlag();
  return OK;
}

// Follows the cam table save, including the refusal while a load is active. An axis without groups
// writes nothing, but still clears the dirty flag and returns OK.
std::uint32_t SyncFlexCfg::executeFlexCfgSave(const Variant& param, const std::string& id, SyncFlexCfg& cfg,
                                              motion::core::IObj& axis, motion::core::dia::IDia& dia) {
  if (cfg.m_loadActive.load(std::memory_order_acquire)) {
    SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_LOAD_ACTIVE, fmt("Saving not possible: loading currently active [%s]", id.c_str()));
    return ERR_LOAD_ACTIVE;
  }
  const PersistenceHelperItf* p = persistence();
  if (p == nullptr || p->PST_saveDataaddress2 == nullptr) return ERR_NULL;
  const std::string axisName = axisNameOf(axis, dia);
  const std::string folder = cfg.folderOf(axisName);
  std::vector<std::string> groups;
  if (const std::shared_ptr<IFlexprofile> basic = cfg.getFlexprofileMgr()->findProfile(FLEX_BASIC)) {
    basic->getAllGroupNames(groups);
  }
  for (const auto& g : groups) {
    // The service appends ".json".
    const FileInformation f{folder + g, g, flexNode(axisName, g)};
    SYNC_TRACE_MSG("Save flexprofile %s of axis %s to file: %s [%s]", g.c_str(), axisName.c_str(),
                   f.m_filePath.c_str(), id.c_str());
    const auto r = static_cast<comm::datalayer::DlResult>(
        p->PST_saveDataaddress2(p->handle, &param, &f.m_nodeAddress, &f.m_filePath));
    if (r != comm::datalayer::DL_OK) {
      SYNC_CFG_REPORT(dia, MAIN_FILE, DETAIL_SAVE, fmt("DlResult: %s [%s]", resultName(r), id.c_str()));
      return ERR_FILE;
    }
  }
  cfg.getFlexprofileMgr()->clearDirtyFlag();
  return OK;
}

// Here the configuration type is checked at run time, and a base object of another type gives
// ERR_NULL. The entry for the absolute path is optional, while loadCam insists on it. Without it
// the source in the diagnoses stays empty and the load continues.
std::uint32_t SyncFlexCfg::loadFlex(motion::core::cfg::IExtCfgBase& base, motion::core::IObj& axis,
                                    motion::core::dia::IDia& dia, const Variant& param) {
  auto* cfg = dynamic_cast<SyncFlexCfg*>(&base);
  const PersistenceHelperItf* p = persistence();
  if (cfg == nullptr || p == nullptr) {
    SYNC_TRACE_ERR("%s", "Null-Pointer detected! Abort load flexprofile configuration...");
    return ERR_NULL;
  }
  cfg->m_loadActive.store(true, std::memory_order_release);
  // Clears the flag on each return path, as in loadCam, so a failed load does not leave saving
  // blocked.
  struct Clear {
    SyncFlexCfg& c;
    ~Clear() { c.m_loadActive.store(false, std::memory_order_release); }
  } clear{*cfg};
  std::string path, id, phase;
  const std::uint32_t r = extract(param, path, id, phase);
  if (static_cast<std::int32_t>(r) < 0) {
    SYNC_TRACE_ERR("%s", "Could not extract persistence parameters.");
    return r;
  }
  std::string absolute;
  if (p->PST_getAbsolutePath != nullptr) {
    (void)p->PST_getAbsolutePath(p->handle, &param, &cfg->m_motionFolder, &absolute);
  }
  dia.clear();
  dia.setCmdSourceInfo(motion::core::dia::CmdSourceType::FILE, absolute.c_str(), 0);
  const std::string ph = upper(phase);
  if (ph == "QUERY") return queryFlexCfgLoad(param, id, *cfg, axis, dia);
  if (ph == "LOAD") return executeFlexCfgLoad(param, id, *cfg, axis, dia);
  SYNC_TRACE_MSG("Loading motion flexprofile configuration in phase %s. No actual loading executed. [%s]",
                 phase.c_str(), id.c_str());
  return OK;
}

std::uint32_t SyncFlexCfg::saveFlex(motion::core::cfg::IExtCfgBase& base, motion::core::IObj& axis,
                                    motion::core::dia::IDia& dia, const Variant& param) {
  SYNC_TRACE_MSG("%s", "Start to save the Ordix MOTION flexprofile configuration.");
  auto* cfg = dynamic_cast<SyncFlexCfg*>(&base);
  if (cfg == nullptr || persistence() == nullptr) {
    SYNC_TRACE_ERR("%s", "Null-Pointer detected! Abort save flexprofile configuration...");
    return ERR_NULL;
  }
  std::string path, id, phase;
  const std::uint32_t r = extract(param, path, id, phase);
  if (static_cast<std::int32_t>(r) < 0) {
    SYNC_TRACE_ERR("%s", "Could not extract persistence parameters.");
    return r;
  }
  if (upper(phase) == "SAVE") return executeFlexCfgSave(param, id, *cfg, axis, dia);
  SYNC_TRACE_MSG("Saving motion flexprofile configuration in phase %s. No actual saving executed. [%s]", phase.c_str(),
                 id.c_str());
  return OK;
}

std::unique_ptr<motion::core::cfg::IExtCfgBase> SyncFlexCfg::createFlexCfg(motion::core::IObj* axis) {
  return std::make_unique<SyncFlexCfg>(axis);
}

// Reports problems but never rejects the configuration: the result is true in every case, also for
// a null diagnosis or a foreign configuration type. Findings reach the user only as diagnoses.
bool SyncFlexCfg::validateFlexCfg(motion::core::IObj*, motion::core::cfg::IExtCfgBase* base,
                                  motion::core::dia::IDia* dia) {
  auto* cfg = dynamic_cast<SyncFlexCfg*>(base);
  if (cfg == nullptr || dia == nullptr) return true;
  const std::shared_ptr<IFlexprofile> basic = cfg->getFlexprofileMgr()->findProfile(FLEX_BASIC);
  if (!basic) return true;
  std::vector<std::string> groups;
  basic->getAllGroupNames(groups);
  const std::string axis = dia->getObjName();
  for (const auto& g : groups) {
    const std::string address = flexNode(axis, g);
    std::vector<::FML_SegmentDescriptor> segments;
    std::vector<FlexprofileSegmentAddData> addData;
    DiagDataRT diag;
    // Groups whose segments can't be read, and groups without segments, are skipped, so an unused
    // group causes no message.
    if (static_cast<std::int32_t>(basic->getGroupSegments(g, segments, addData, address, diag)) < 0 ||
        segments.empty()) {
      continue;
    }
    // A new collector for each group keeps the findings of one group from being sent again with
    // the next.
    DiagCollector collector;
    if (static_cast<std::int32_t>(basic->validate(g, address, collector)) >= 0) continue;
    for (const auto& e : collector.getAllDiag()) {
      // Each collected entry becomes its own diagnosis and is sent before the next one is set. The
      // main code is fixed, while the detail code, object name and text come from the entry.
      dia->setNewDiag(0x090F0510u, e.m_detailDiag, e.m_objName.c_str(), __FILE__, __func__, __LINE__,
                      "Validation failed! %s", e.m_text.c_str());
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
  }
  return true;
}

}  // namespace motion::sync
