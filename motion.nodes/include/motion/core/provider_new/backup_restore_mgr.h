/*
 * Declares the manager that loads and saves single objects, the system configuration or the whole
 * motion configuration. Each of these operations exists in two forms: one takes a path, the other
 * a data layer Variant that carries configuration path, id and phase. The private helpers share
 * the id as a common argument, and the steps over several objects hand on lists of
 * FileInformation. State shared between calls is the detail text under its mutex, the atomic load
 * flag and the atomic diagnosis pointer.
 */
#pragma once
// Backup and restore of the motion configuration: every axis, every
// kinematics and the system configuration as JSON files of a configuration
// folder, written and read by the persistence service from and to the
// configuration nodes. The manager reaches the kernel's configuration only
// through the data layer.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "motion/core/provider_new/i_provider_mgr.h"

// Forward declarations are enough here, as the class holds only pointers to these types. It also
// keeps their headers out of every file that includes this one.
struct PersistenceHelperItf;
namespace comm::datalayer {
class IClient;
}
namespace motion::core {
class IMotionSys;
namespace obj_manager {
class IObjectManager;
}
}  // namespace motion::core

namespace motion::core::cfg {

inline constexpr char EXPERIMENTAL_FILE_PATH[] = "/motion/experimental_features.json";
inline constexpr char COMPONENTS_INFO_FILE_PATH[] = "/motion/components_infos.json";

// Successes start with 0x006 and failures with 0xF06, so BR_NO_OBJECT is 0xF0600007.
inline constexpr MotionResult BR_OK = 0x00600000;
// A second success value. A caller that compares with BR_OK alone would take this result for a
// failure.
inline constexpr MotionResult BR_OK_NO_OBJECTS = 0x00600001;
inline constexpr MotionResult BR_NO_CFG_NODE = 0xF0600002;
inline constexpr MotionResult BR_NULL_POINTER = 0xF0600003;
inline constexpr MotionResult BR_NO_OBJECT = 0xF0600007;
inline constexpr MotionResult BR_RUNNING_STATE = 0xF0600009;
inline constexpr MotionResult BR_WRITE_FAILED = 0xF060000B;
inline constexpr MotionResult BR_SCHEMA_FAILED = 0xF060000C;
inline constexpr MotionResult BR_INVALID_ARGUMENT = 0xF060000D;
inline constexpr MotionResult BR_NO_FOLDER = 0xF060000E;
inline constexpr MotionResult BR_PERSISTENCE_FAILED = 0xF0600013;
inline constexpr MotionResult BR_WRONG_TYPE = 0xF0600014;
inline constexpr MotionResult BR_NODE_UNKNOWN = 0xF0600015;
inline constexpr MotionResult BR_DELETE_FAILED = 0xF0600016;
inline constexpr MotionResult BR_CREATE_FAILED = 0xF0600017;
inline constexpr MotionResult BR_NOT_NOW = 0xF0600018;

class BackupRestoreMgr : public IBackupRestoreMgr {
 public:
  // Ties one configuration file to its object and to that object's configuration node. objectType
  // has no default value, so whoever fills an entry must set it.
  struct FileInformation {
    std::string filePath;
    std::string objectName;
    std::string objectConfigNodeUri;
    ObjectType objectType;
  };

  // The members are plain pointers, so the objects behind them must stay valid as long as calls on
  // the manager use them.
  BackupRestoreMgr(IMotionSys* motionSys, obj_manager::IObjectManager* objectManager,
                   comm::datalayer::IClient* client, const PersistenceHelperItf* persistence);
  // The save and load workers call the manager from their own threads. Their registry counts on
  // this destruction to wait for them, so that none calls a deleted manager.
  ~BackupRestoreMgr() override;
  BackupRestoreMgr(const BackupRestoreMgr&) = delete;
  BackupRestoreMgr& operator=(const BackupRestoreMgr&) = delete;

  MotionResult load(const std::string& objectName, ObjectType type, const std::string& objectConfigNodeUri,
                    const std::string& path, IDiagCollector& diag, bool createIfMissing) override;
  MotionResult save(const std::string& objectName, ObjectType type, const std::string& objectConfigNodeUri,
                    const std::string& path) override;
  MotionResult loadSys(const std::string& path, IDiagCollector& diag) override;
  MotionResult saveSys(const std::string& path) override;
  MotionResult loadMotionCfg(const std::string& path, IDiagCollector& diag) override;
  MotionResult saveMotionCfg(const std::string& path) override;
  void setDiagnosisObject(dia::IDia* dia) override;
  MotionResult loadMotionCfg(const comm::datalayer::Variant& param, IDiagCollector& diag) override;
  MotionResult saveMotionCfg(const comm::datalayer::Variant& param) override;
  // Has no createIfMissing, unlike the path form, so the caller of this form cannot choose it.
  MotionResult load(const comm::datalayer::Variant& param, const std::string& objectName, ObjectType type,
                    const std::string& objectConfigNodeUri, IDiagCollector& diag) override;
  MotionResult save(const comm::datalayer::Variant& param, const std::string& objectName, ObjectType type,
                    const std::string& objectConfigNodeUri) override;
  MotionResult loadSys(const comm::datalayer::Variant& param, IDiagCollector& diag) override;
  MotionResult saveSys(const comm::datalayer::Variant& param) override;
  void getDetailDiag(std::string& text) override;
  MotionResult makePersistent(const comm::datalayer::Variant& param, const std::string& objectName) override;


 private:
  // The counterpart of extractPersistenceData, with the same three texts in the same order. All
  // three have the same type, so the compiler does not notice when two are swapped.
  static comm::datalayer::Variant createPersistenceData(const char* configurationPath, const char* id,
                                                        const char* phase);
  static MotionResult extractPersistenceData(const comm::datalayer::Variant& param, std::string& configurationPath,
                                             std::string& id, std::string& phase);
  [[gnu::visibility("hidden")]] static bool isValidPersistenceParam(const comm::datalayer::Variant& param);
  // A static method has no access to the folder name members below, so changing those does not by
  // itself change the paths built here.
  static std::string determineWorkPath(const std::string& base, const std::string& name, ObjectType type);
  static MotionResult getObjectConfigNodeURI(ObjectType type, const std::string& name, std::string& uri);
  static MotionResult getFileNameFromPath(const std::string& path, std::string& name);

  // Sets and clears m_loadActive around a parameter-form load.
  class LoadActive {
   public:
    // The flag is a plain bool and not a count: the first guard to end clears it for all, so two
    // guards on one flag must not overlap.
    explicit LoadActive(std::atomic<bool>& flag) : m_flag(flag) { m_flag.store(true); }
    // Running in the destructor, this clears the flag on early returns and exceptions too.
    ~LoadActive() { m_flag.store(false); }

   private:
    std::atomic<bool>& m_flag;
  };

  [[gnu::visibility("hidden")]] void setDetail(const std::string& text);
  [[gnu::visibility("hidden")]] std::string lastError() const;
  // A path a load names must stay inside the active configuration
  // (relative to it, or absolute below it), as the persistence judges it.
  // Else BR_INVALID_ARGUMENT, with the reason as detail and as diagnosis.
  // Saves leave such paths to the persistence.
  [[gnu::visibility("hidden")]] MotionResult confinePath(const std::string& path, const std::string& id, IDiagCollector* diag);
  // The collector comes as a pointer here, while the public loads take a reference and the public
  // saves have none.
  [[gnu::visibility("hidden")]] MotionResult refusePath(const std::string& path, const std::string& id, IDiagCollector* diag);
  // The persistence's folder for `relative` below the request's
  // configuration folder, refused like confinePath.
  [[gnu::visibility("hidden")]] MotionResult requestFolder(const comm::datalayer::Variant& param, const std::string& relative, std::string& folder,
                             const std::string& id, IDiagCollector* diag);
  [[gnu::visibility("hidden")]] bool isBooting() const;
  // Answers with a bool, so the caller has to choose the MotionResult it returns for a refusal.
  [[gnu::visibility("hidden")]] bool readinessGate(const std::string& id) const;
  // This form gets a finished path. The overload below takes base, name and type instead and hands
  // the resulting path back in filePath.
  MotionResult prepareLoadSave(const char* operation, const std::string& path, const std::string& id);
  MotionResult prepareLoadSave(const char* operation, const std::string& name, ObjectType type,
                               const std::string& node, const std::string& base, std::string& filePath,
                               const std::string& id);
  MotionResult savePrepareCommon(const comm::datalayer::Variant& param, const std::string& name, const char* what,
                                 std::string& configurationPath, std::string& id);
  MotionResult saveInternal(const std::string& name, ObjectType type, const std::string& node,
                            const std::string& base, const std::string& id);
  MotionResult executeSaveObj(const std::string& name, ObjectType type, const std::string& node,
                              const std::string& base, const std::string& id, const comm::datalayer::Variant& param);
  MotionResult executeSaveSys(const std::string& filePath, const std::string& id,
                              const comm::datalayer::Variant& param);
  MotionResult executeCfgSave(const std::string& folder, const std::string& id, const comm::datalayer::Variant& param);
  MotionResult determineSaveFileInformation(const std::string& folder, std::vector<FileInformation>& list,
                                            const std::string& id);
  // Returns nothing, so a failure in here cannot change the result of the save around it through a
  // return value.
  void saveComponentsInfo(const std::string& root);
  void saveStringToFile(const std::string& content, const std::string& path);
  // The returned bool has to be checked: an empty content alone does not tell a failed read from
  // an empty file.
  static bool readFileToString(const std::string& path, std::string& content);

  // Gives a data layer result, not a MotionResult, so callers must translate it before they return
  // it.
  comm::datalayer::DlResult readMetadataByObjectType(ObjectType type, comm::datalayer::Variant& value);
  // Searches for one object type per call, so axes and kinematics need a call each.
  // getAvailableFiles takes no type.
  MotionResult findCfgFiles(const std::string& folder, ObjectType type, const std::string& id,
                            std::vector<FileInformation>& list);
  MotionResult getAvailableFiles(const std::string& base, const std::string& id, std::vector<FileInformation>& list);
  MotionResult executeLoadSys(const std::string& filePath, const std::string& id,
                              const comm::datalayer::Variant& param, IDiagCollector& diag);
  MotionResult loadInternal(const std::string& name, ObjectType type, const std::string& node,
                            const std::string& base, const std::string& id, IDiagCollector& diag,
                            bool createIfMissing);
  MotionResult executeLoadObj(const std::string& name, ObjectType type, const std::string& node,
                              const std::string& base, const std::string& id, const comm::datalayer::Variant& param,
                              IDiagCollector& diag, bool createIfMissing);
  MotionResult executeCfgLoad(const std::string& base, const std::string& id, const comm::datalayer::Variant& param,
                              IDiagCollector& diag);
  // The list is read only here, so it must be complete before the call.
  MotionResult deleteNeedlessObjects(const std::vector<FileInformation>& list, const std::string& id);
  bool newOrDeletedObjectsAvailable(const std::vector<FileInformation>& list);
  MotionResult queryCfgLoad(const std::string& folder, const std::string& id, IDiagCollector& diag);
  bool checkChangedData(const std::string& id, const std::vector<FileInformation>& list, IDiagCollector& diag);
  // Gets schema and file value from its caller and takes no collector, unlike checkChangedData, so
  // it cannot add to the caller's collector itself.
  bool checkAxisData(const FileInformation& entry, const comm::datalayer::Variant& schema,
                     const comm::datalayer::Variant& fileValue, const std::string& id);
  bool checkKinData(const FileInformation& entry, const comm::datalayer::Variant& schema,
                    const comm::datalayer::Variant& fileValue, const std::string& id);

  IMotionSys* m_motionSys;
  obj_manager::IObjectManager* m_objectManager;
  comm::datalayer::IClient* m_client;
  const PersistenceHelperItf* m_persistence;
  // Null until setDiagnosisObject is called, and it may change while another thread reads it. Load
  // it once into a local, check that and use only the local.
  std::atomic<dia::IDia*> m_dia{nullptr};
  // Guards m_detailDiag. It is mutable so that const methods can lock it as well.
  mutable std::mutex m_detailMutex;
  // One text for the whole manager, not one per request.
  std::string m_detailDiag;
  std::atomic<bool> m_loadActive{false};
  // The two file path constants at the top spell out the same folder name, so a change here must
  // be made there too.
  const std::string m_motionFolderName = "motion";
  const std::string m_axisFolderName = "Axis";
  const std::string m_kinFolderName = "Kinematics";
  const std::string m_systemFolderName = "System";
  const std::string m_systemFileName = "system.json";
  // These three are neither const nor atomic, so they must not be written while another thread may
  // read them.
  std::string m_axisCfgType;
  std::string m_kinCfgType;
  std::string m_sysCfgType;
};

}  // namespace motion::core::cfg
