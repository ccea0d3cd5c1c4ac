/*
 * Carries points between a kinematics' configuration and its file, and resolves names and
 * coordinate meanings to configuration objects. The kernel calls loadFct and saveFct in several
 * phases; beginPhase reads the phase from the parameter, and only LOAD or SAVE does any work.
 * Saving makes sure the folder exists and then gives the persistence service a data-layer address
 * and a file name. Loading empties the collection, reads the file, converts it with the configured
 * units and adds the points one by one. Service failures and rejected points are sent as diagnoses
 * through the object's dia, while other failures are only traced.
 */
#include "motion/robotics/point_collection/point_collection_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/diag_collector.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/provider/fb_helper.h"

namespace motion::robotics::point_collection {

namespace core = motion::core;
using core::cfg::BackupRestoreResult;

namespace {
constexpr const char* KIN_CFG_POINT_COLLECTION = "motion/kin/*/cfg/points";
// Main code for failed calls to the persistence service, paired with DETAIL_SAVE or DETAIL_LOAD.
// DIAG_REFUSED goes with the two point details, for points that addPoint turned down.
constexpr std::uint32_t DIAG_PERSISTENCE = 0x090F0054u;
constexpr std::uint32_t DIAG_REFUSED = 0x090E0005u;
constexpr std::uint32_t DETAIL_SAVE = 0x0C560223u;
constexpr std::uint32_t DETAIL_LOAD = 0x0C560224u;
constexpr std::uint32_t DETAIL_INVALID_POINT = 0x0C560410u;
constexpr std::uint32_t DETAIL_POINT_EXISTS = 0x0C560411u;

// Null when the motion extension interface is not available, so callers test the result before
// each lookup.
core::obj_manager::IObjectManager* objects() {
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  return ext != nullptr ? ext->getObjManager() : nullptr;
}

std::string upper(std::string s) {
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char may hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Whether a folder relative to the persistence root climbs out of it. The
// folder is created here, not by the persistence service, which confines
// the paths it is given itself.
bool climbsOutOfRoot(const std::string& folder) {
  // Number of folders below the root after the segments read so far; below zero means the path has
  // left the root.
  int depth = 0;
  std::size_t start = 0;
  while (start <= folder.size()) {
    // Without a further slash find returns npos, which min turns into the end of the string, so
    // the last segment is read as well.
    const std::size_t end = std::min(folder.find('/', start), folder.size());
    const std::string segment = folder.substr(start, end - start);
    if (segment == "..") {
      // Decided at once, as later segments cannot make up for leaving the root. For
      // "motion/Kinematics/../../../x" the depth runs 1, 2, 1, 0, -1 and the answer is true,
      // although x would raise it again.
      if (--depth < 0) return true;
    } else if (!segment.empty() && segment != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

std::string address(const std::string& kinName) {
  // KIN_CFG_POINT_COLLECTION with the kinematics for its "*".
  return "motion/kin/" + kinName + "/cfg/points";
}

// Common start of load and save: the kinematics name and the phase, or the
// kernel's code when the parameter is unreadable.
BackupRestoreResult beginPhase(core::IObj& obj, const comm::datalayer::Variant& param, const char* what,
                               std::string& kinName, std::string& phase, std::string& id) {
  // Set before the parameter is read, so that the error trace below can already name the
  // kinematics.
  kinName = obj.getDiagnosis() != nullptr ? obj.getDiagnosis()->getObjNameRef() : std::string();
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::cfg::IExtCfgMgr* cfgs = ext != nullptr ? ext->getExtCfgMgr() : nullptr;
  std::string path;
  // A missing configuration manager is turned into a failure code here, so both cases leave
  // through the same branch. The extracted path is only traced; the callers build their own from
  // the kinematics name.
  const core::MotionResult r =
      cfgs != nullptr ? cfgs->extractPersistenceData(param, path, id, phase) : core::MotionResult{result::BR_E_INVALID_PATH};
  if (core::isMotionFailure(r)) {
    ROBOTICS_TRACE_ERR("Could not extract persistence parameters for kinematic %s", kinName.c_str());
    return r;
  }
  ROBOTICS_TRACE_MSG("%s points for kinematic %s [%s, %s, %s]", what, kinName.c_str(), phase.c_str(), id.c_str(),
                     path.c_str());
  return result::BR_OK;
}

std::string lastErrorText(const PersistenceHelperItf& pst, comm::datalayer::DlResult& code) {
  // Without the service's error function the caller gets the contents of a newly constructed
  // record.
  PersistenceDetailDiag last;
  if (pst.PST_getLastError != nullptr) (void)pst.PST_getLastError(pst.handle, &last);
  code = last.dlResult;
  return last.detail;
}
}  // namespace

bool UnitCfgHelper::getPosUnit(core::Unit& unit) const {
  if (m_kinCfg == nullptr || m_kinCfg->getUnitCfg() == nullptr) return false;
  const core::Unit u = m_kinCfg->getUnitCfg()->getUnit(core::UnitValueType::POSITION);
  // UNIT_NONE counts as not configured; as in the other getters, unit is written only on success.
  if (u == core::UNIT_NONE) return false;
  unit = u;
  return true;
}

bool UnitCfgHelper::getOriUnit(core::Unit& unit) const {
  if (m_kinCfg == nullptr || m_kinCfg->getKinUnitCfg() == nullptr) return false;
  // Orientation has a unit configuration of its own, separate from the one getPosUnit reads.
  const core::cfg::IObjUnitCfg* ori = m_kinCfg->getKinUnitCfg()->getKinOriCfg();
  if (ori == nullptr) return false;
  const core::Unit u = ori->getUnit(core::UnitValueType::POSITION);
  if (u == core::UNIT_NONE) return false;
  unit = u;
  return true;
}

bool UnitCfgHelper::getPosArrayUnit(unsigned index, core::Unit& unit) const {
  if (m_kinCfg == nullptr || m_kinCfg->getKinUnitCfg() == nullptr) return false;
  const core::Unit u = m_kinCfg->getKinUnitCfg()->getPosUnit(index);
  if (u == core::UNIT_NONE) return false;
  unit = u;
  return true;
}

// Finds the axis of this kinematics whose meaning equals index, then takes the position unit from
// that axis object's own configuration.
bool UnitCfgHelper::getAxsUnit(unsigned index, core::Unit& unit) const {
  if (m_kinCfg == nullptr) return false;
  for (const std::string& name : m_kinCfg->getKinAxsNames()) {
    std::shared_ptr<const core::cfg::KinAxsMeaning> meaning = m_kinCfg->getKinAxsMeaning(name);
    // Axes without a meaning are passed over.
    if (!meaning || *meaning != index) continue;
    core::obj_manager::IObjectManager* objs = objects();
    core::IObj* obj = objs != nullptr ? objs->findObject(name.c_str(), core::ObjectType::Axis) : nullptr;
    core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
    core::cfg::IAxsCfg* cfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
    core::cfg::IObjUnitCfg* units = cfg != nullptr ? cfg->getUnitCfg() : nullptr;
    // The matching axis decides: if its configuration cannot be reached or has no unit, the search
    // ends instead of trying further axes.
    if (units == nullptr) return false;
    const core::Unit u = units->getUnit(core::UnitValueType::POSITION);
    if (u == core::UNIT_NONE) return false;
    unit = u;
    return true;
  }
  return false;
}

bool UnitCfgHelper::getUnit(const core::cmd::Meaning& meaning, core::Unit& unit) const {
  // The meaning's number selects the source of the unit by range: 0 to 2 the position array, 3 to
  // 18 and 39 to 54 the axes, 19 to 27 the orientation. The numbers 28 to 38 and those above 54
  // have no unit here.
  const auto m = static_cast<std::uint32_t>(meaning);
  if (m <= 2) return getPosArrayUnit(m, unit);
  if (m <= 18) return getAxsUnit(m - 3, unit);
  if (m <= 27) return getOriUnit(unit);
  if (m <= 38) return false;
  // The second axis range starts again at index 0, so 41 asks for axis 2, just as 5 does in the
  // first range.
  if (m <= 54) return getAxsUnit(m - 39, unit);
  return false;
}

// Tells an unknown name, E_KIN_NOT_FOUND, from an object that exists but gives no kinematics
// interface or configuration, E_INTERNAL_ERROR. On STS_OK out is never null, so callers use it
// unchecked.
IPointCollectionManager::Result PointCollectionManager::getKinConfigFromKinName(const std::string& kinName,
                                                                                core::cfg::IKinCfg*& out) const {
  core::obj_manager::IObjectManager* objs = objects();
  if (objs == nullptr) return E_INTERNAL_ERROR;
  core::IObj* obj = objs->findObject(kinName.c_str(), core::ObjectType::Kinematics);
  if (obj == nullptr) return E_KIN_NOT_FOUND;
  core::IObjKin* kin = obj->toIObjKin();
  if (kin == nullptr) {
    out = nullptr;
    return E_INTERNAL_ERROR;
  }
  out = kin->getKinCfg();
  return out != nullptr ? STS_OK : E_INTERNAL_ERROR;
}

IPointCollectionManager::Result PointCollectionManager::getPointCollection(const std::string& kinName,
                                                                           std::shared_ptr<PointCollection>& out) const {
  core::cfg::IKinCfg* cfg = nullptr;
  const Result r = getKinConfigFromKinName(kinName, cfg);
  if (r != STS_OK) return r;
  core::cfg::IExtCfg* ext = cfg->getExtCfg();
  // The cast also yields null if the part under this handle is of another type, which is reported
  // like a missing one.
  auto* part = ext != nullptr ? dynamic_cast<PointCollectionConfig*>(ext->get(m_handle)) : nullptr;
  if (part == nullptr) return E_POINT_CONFIG_MISSING;
  // Shared ownership: the caller may keep the collection after the configuration part has been
  // destroyed.
  out = part->getPointCollection();
  return STS_OK;
}

IPointCollectionManager::Result PointCollectionManager::getUnitCfgHelper(const std::string& kinName,
                                                                         std::unique_ptr<IUnitCfgHelper>& out) const {
  core::cfg::IKinCfg* cfg = nullptr;
  const Result r = getKinConfigFromKinName(kinName, cfg);
  // The helper only points to the configuration, so it should be used briefly and not stored.
  if (r == STS_OK) out = std::make_unique<UnitCfgHelper>(cfg);
  return r;
}

void PointCollectionManager::registerExternalConfig(core::cfg::IExtCfgMgr* mgr) {
  // A second registration would overwrite the handle under which existing parts are found.
  if (m_registered) {
    ROBOTICS_TRACE_ERR("%s", "point collection already registered as an external configuration");
    return;
  }
  // Leaves m_registered false, so a later call with a valid manager can still register.
  if (mgr == nullptr) return;
  ROBOTICS_TRACE_MSG("%s", "register point collection as an external configuration");
  m_handle = mgr->registerCfgCreator(core::ObjectType::Kinematics, &createFct, &validateFct, &loadFct, &saveFct);
  m_registered = true;
}

void PointCollectionManager::deregisterExternalConfig(core::cfg::IExtCfgMgr* mgr) {
  if (!m_registered) return;
  if (mgr == nullptr || !mgr->unregisterCfgCreator(core::ObjectType::Kinematics, m_handle)) {
    ROBOTICS_TRACE_ERR("%s", "unregistering of point collections as an external configuration was not sucessful");
  }
  m_registered = false;
}

// Each part starts with an empty collection and a lowered dirty flag; points arrive later through
// loadFct or clients.
std::unique_ptr<core::cfg::IExtCfgBase> PointCollectionManager::createFct(core::IObj*) {
  return std::make_unique<PointCollectionConfig>();
}

// Accepts every part, since names, duplicates and the limit are already checked when a point is
// added.
bool PointCollectionManager::validateFct(core::IObj*, core::cfg::IExtCfgBase*, core::dia::IDia*) { return true; }

// The part is not used: the service receives only the data-layer address and the file name, no
// point data from here. Returns BR_OK, a code from beginPhase or the BR_E_ code of the step that
// failed.
BackupRestoreResult PointCollectionManager::saveFct(core::cfg::IExtCfgBase*, core::IObj& obj,
                                                    core::dia::IDia& dia, const comm::datalayer::Variant& param) {
  std::string kinName;
  std::string phase;
  std::string id;
  const BackupRestoreResult begun = beginPhase(obj, param, "Saving", kinName, phase, id);
  if (begun != result::BR_OK) return begun;
  // Other phases report success without touching anything. The comparison ignores case, so "Save"
  // and "SAVE" are the same phase.
  if (upper(phase) != "SAVE") {
    ROBOTICS_TRACE_MSG("Saving points configuration in phase %s. No actual saving executed. [%s]", phase.c_str(),
                       id.c_str());
    return result::BR_OK;
  }
  const std::string addr = address(kinName);
  const std::string folder = std::string(KIN_FOLDER_NAME) + kinName + POINTS_FOLDER_NAME;
  dia.clear();
  dia.setCmdSourceInfo(core::dia::CmdSourceType::DATALAYER, addr.c_str(), 0);
  const PersistenceHelperItf* pst = Frame::getInstance().getPersistenceHelper();
  if (pst == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Persistence helper not initialized");
    return result::BR_E_NO_PERSISTENCE;
  }
  // A service without the exists function also takes this branch, which does no harm as
  // create_directories accepts a folder that is already there.
  if (pst->PST_directoryExists == nullptr || !pst->PST_directoryExists(pst->handle, &folder)) {
    std::string root;
    const DLR_RESULT r = pst->PST_getRootPath != nullptr ? pst->PST_getRootPath(pst->handle, &root)
                                                         : comm::datalayer::DL_FAILED;
    // Failure codes of the data layer are negative when read as signed numbers, hence the cast.
    if (static_cast<std::int32_t>(r) < 0) {
      ROBOTICS_TRACE_ERR("Could not get root path to configuration for %s", kinName.c_str());
      return result::BR_E_ROOT_PATH;
    }
    // Joined without a separator, so the root path has to end with its own slash.
    const std::string absolute = root + folder;
    // A path that leaves the root is expressed as a permission error, so it skips the creation and
    // shares the report below with real file system errors.
    std::error_code ec = climbsOutOfRoot(folder) ? std::make_error_code(std::errc::permission_denied) : std::error_code();
    // Creates all missing levels, and with the error_code argument reports file system errors
    // there instead of throwing.
    if (!ec) std::filesystem::create_directories(absolute, ec);
    if (ec) {
      ROBOTICS_TRACE_ERR("Creation of points folder %s failed: %s", absolute.c_str(), ec.message().c_str());
      return result::BR_E_FOLDER;
    }
  }
  const std::string file = folder + POINTS_JSON_NAME;
  // A missing save function is treated like a failed save and ends in the same diagnosis.
  const DLR_RESULT r = pst->PST_saveDataaddress != nullptr ? pst->PST_saveDataaddress(pst->handle, &addr, &file)
                                                           : comm::datalayer::DL_FAILED;
  if (static_cast<std::int32_t>(r) < 0) {
    comm::datalayer::DlResult code = comm::datalayer::DL_OK;
    const std::string detail = lastErrorText(*pst, code);
    dia.setDiagCode(DIAG_PERSISTENCE, DETAIL_SAVE, __FILE__, __func__, __LINE__);
    dia.setDescriptionFmt("DlResult: %s, Detail: %s [%s]", code.toString(), detail.c_str(),
                          kinName.c_str());
    dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return result::BR_E_SAVE;
  }
  ROBOTICS_TRACE_MSG("Points for kinematic %s saved to %s", kinName.c_str(), folder.c_str());
  return result::BR_OK;
}

BackupRestoreResult PointCollectionManager::loadFct(core::cfg::IExtCfgBase* part, core::IObj& obj,
                                                    core::dia::IDia& dia, const comm::datalayer::Variant& param) {
  std::string kinName;
  std::string phase;
  std::string id;
  const BackupRestoreResult begun = beginPhase(obj, param, "Loading", kinName, phase, id);
  if (begun != result::BR_OK) return begun;
  if (upper(phase) != "LOAD") {
    ROBOTICS_TRACE_MSG("Loading points configuration in phase %s. No actual loading executed. [%s]", phase.c_str(),
                       id.c_str());
    return result::BR_OK;
  }
  auto* config = dynamic_cast<PointCollectionConfig*>(part);
  // Without a point part there is nothing to fill, which is not an error for the kernel.
  if (config == nullptr) return result::BR_OK;
  std::shared_ptr<PointCollection> collection = config->getPointCollection();
  const std::string file = std::string(KIN_FOLDER_NAME) + kinName + POINTS_FOLDER_NAME + POINTS_JSON_NAME;
  dia.clear();
  dia.setCmdSourceInfo(core::dia::CmdSourceType::FILE, file.c_str(), 0);
  // Loading replaces the points: whatever the file turns out to be, the
  // collection holds only what it restores.
  collection->deleteAllPoints();
  const PersistenceHelperItf* pst = Frame::getInstance().getPersistenceHelper();
  if (pst == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Persistence helper not initialized");
    return result::BR_E_NO_PERSISTENCE;
  }
  // A missing file gives BR_NOTHING_RESTORED and only a warning, as a kinematics whose points were
  // never saved has none. The collection stays empty.
  if (pst->PST_fileExists == nullptr || !pst->PST_fileExists(pst->handle, &file)) {
    ROBOTICS_TRACE_WARN("Point collection save file '%s' does not exist!", file.c_str());
    return result::BR_NOTHING_RESTORED;
  }
  comm::datalayer::Variant data;
  comm::datalayer::Variant type;
  // The service fills both variants, but only data is used afterwards.
  const DLR_RESULT r = pst->PST_loadDataType != nullptr ? pst->PST_loadDataType(pst->handle, &file, &data, &type)
                                                        : comm::datalayer::DL_FAILED;
  if (static_cast<std::int32_t>(r) < 0) {
    comm::datalayer::DlResult code = comm::datalayer::DL_OK;
    const std::string detail = lastErrorText(*pst, code);
    dia.setDiagCode(DIAG_PERSISTENCE, DETAIL_LOAD, __FILE__, __func__, __LINE__);
    dia.setDescriptionFmt("DlResult: %s, Detail: %s [%s]", code.toString(), detail.c_str(),
                          kinName.c_str());
    dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return result::BR_E_LOAD;
  }
  core::IObjKin* kin = obj.toIObjKin();
  // With a null configuration the helper still works and answers every unit query with false.
  UnitCfgHelper units(kin != nullptr ? kin->getKinCfg() : nullptr);
  provider::PointList points;
  const provider::DiagCollectorPtr collector = Frame::getInstance().createDiagCollector();
  const comm::datalayer::DlResult converted = provider::FbHelper().fromFlatbuffer(data, units, points, collector);
  // Fetched and sent before the conversion result is examined, so the reasons for bad entries are
  // reported even if the conversion as a whole failed.
  const std::vector<core::IDiagCollector::DiagInfo> entries =
      collector ? collector->getAllDiag() : std::vector<core::IDiagCollector::DiagInfo>{};
  for (const core::IDiagCollector::DiagInfo& d : entries) {
    const std::string objAddress = std::string(KIN_CFG_POINT_COLLECTION) + "/" + d.uri;
    dia.setNewDiag(d.mainCode, d.detailedCode, objAddress.c_str(), __FILE__, __func__, __LINE__,
                   "%s, Detail: %s [%s]", d.uri.c_str(), d.text.c_str(), kinName.c_str());
    dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  // Only a failure stops here; when single points were left out, the remaining ones are still
  // restored.
  if (static_cast<int32_t>(converted) < 0) return result::BR_E_CONVERT;
  if (points.empty()) {
    ROBOTICS_TRACE_MSG("No points found to restore for kinematic %s", kinName.c_str());
    return result::BR_NOTHING_RESTORED;
  }
  ROBOTICS_TRACE_MSG("Restoring %d point(s) for kinematic %s", static_cast<int>(points.size()), kinName.c_str());
  for (auto& [name, pointData] : points) {
    // The data is moved and must not be read again, even if the point is refused. The name is
    // copied because the diagnosis below needs it.
    const PointCollectionResult added = collection->addPoint(name, std::move(pointData));
    // The qualifier is needed: inside this class a bare STS_OK means the manager's own Result
    // value, which hides the collection's.
    if (added == point_collection::STS_OK) continue;
    const std::string objAddress = std::string(KIN_CFG_POINT_COLLECTION) + "/" + name;
    // If a file holds "P1" twice, the first one stays and the second is reported with
    // DETAIL_POINT_EXISTS.
    dia.setNewDiag(DIAG_REFUSED, added == E_POINT_ALREADY_EXISTS ? DETAIL_POINT_EXISTS : DETAIL_INVALID_POINT,
                   objAddress.c_str(), __FILE__, __func__, __LINE__, "%s, Detail: Error %x restoring point [%s]",
                   name.c_str(), static_cast<unsigned>(added), kinName.c_str());
    dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    // A full collection refuses every point after this one too: one line,
    // however many the file has.
    if (added == E_POINT_LIMIT_REACHED) break;
  }
  // Refused points do not change the result; they are known only from their diagnoses.
  return result::BR_OK;
}

}  // namespace motion::robotics::point_collection
