/*
 * Configuration moves between data-layer nodes and JSON files here: a save has the persistence
 * service read a node and write its file, and a load reads the file against the node's schema and
 * writes the value to the node. Public calls come with a plain path or with a request holding
 * path, id and phase, and both meet in shared execute methods that then call the external
 * configuration manager. Whole-configuration calls work through the objects first and the system
 * configuration last. The diagnosis object, the detail text and the load flag are shared between
 * calls. The diagnosis object must be set first, since operations are refused without it.
 */
#include "motion/core/provider_new/backup_restore_mgr.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <flatbuffers/flatbuffers.h>
#include <flatbuffers/reflection.h>

#include "comm/datalayer/filesystem_helper.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/diag_collector.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/provider_new/provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "persistence_param_generated.h"

namespace motion::core::cfg {

namespace dl = comm::datalayer;
namespace nt = provider_new::node_tree;
namespace fs = std::filesystem;
using provider_new::ExtDepMgr;
using provider_new::ProviderHelper;

namespace {
// What the persistence service refuses to look at (a folder outside its
// root) is no empty configuration: only what is not on disk is. A load
// that took a refusal for "nothing there" would delete every object.
// A relative path is the persistence service's, below its root.
bool onDisk(const PersistenceHelperItf* persistence, const std::string& path) {
  // An empty path counts as not there, and so does a relative path that the service cannot
  // resolve. False therefore means "not found on disk", while true is the stronger statement the
  // loads act on.
  if (path.empty()) {
    return false;
  }
  std::string absolute = path;
  if (!fs::path(path).is_absolute()) {
    absolute.clear();
    // The empty Variant stands for a request without data, so the path is resolved in the
    // service's default area.
    const comm::datalayer::Variant none;
    if (persistence == nullptr || persistence->PST_getAbsolutePath == nullptr ||
        static_cast<int32_t>(comm::datalayer::DlResult(
            persistence->PST_getAbsolutePath(persistence->handle, &none, &path, &absolute))) < 0 ||
        absolute.empty() || !fs::path(absolute).is_absolute()) {
      return false;
    }
  }
  // The error_code overload keeps exists from throwing; a failing query is reported as false.
  std::error_code failed;
  return fs::exists(absolute, failed);
}

// Equal to MAIN_DIAG_SAVE_LOAD in provider_helper.h, and MAIN_QUERY equals MAIN_DIAG_SYS_CFG. They
// are separate constants, so changing one side does not change the other.
constexpr std::uint32_t MAIN = 0x090F0054;
constexpr std::uint32_t MAIN_QUERY = 0x090F0053;
constexpr std::uint32_t D_NO_OBJECT = 0x0C560201;
constexpr std::uint32_t D_SCHEMA = 0x0C560202;
constexpr std::uint32_t D_RUNNING = 0x0C560203;
constexpr std::uint32_t D_NODE_UNKNOWN = 0x0C560220;
constexpr std::uint32_t D_READ_FILE = 0x0C560222;
constexpr std::uint32_t D_WRITE_FILE = 0x0C560223;
constexpr std::uint32_t D_WRONG_TYPE = 0x0C560224;
constexpr std::uint32_t D_BROWSE = 0x0C560225;
constexpr std::uint32_t D_DELETE_FOLDER = 0x0C560226;
constexpr std::uint32_t D_WRITE_NODE = 0x0C560227;
constexpr std::uint32_t D_READ_NODE = 0x0C560228;
constexpr std::uint32_t D_CHECK_OBJECT = 0x0C560229;
constexpr std::uint32_t D_NOT_NOW = 0x0C56022A;
// Used in place of __FILE__ in diagnoses and traces, so their text does not depend on the
// directory the code is built in.
constexpr char SRC[] = "impl/cfg/backup_restore_mgr";

// Bit 31 alone marks a failure: 0xF010000D has it set and fails, 0x00000001 does not. Callers
// therefore test with this function and not against BR_OK, and a success code with extra meaning
// passes through.
bool failed(MotionResult r) { return (r & 0x80000000u) != 0; }

std::string upper(std::string text) {
  // The parameter is unsigned char because std::toupper is undefined for negative values other
  // than EOF. Upper-casing makes the phase comparison ignore case, so "save" and "Save" both match
  // "SAVE".
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

const char* typeText(ObjectType type) {
  // These texts are more than display names: determineSaveFileInformation uses them as folder
  // names. Loads look in m_axisFolderName and m_kinFolderName, so saved objects are found again
  // only while the two agree.
  switch (type) {
    case ObjectType::Undefined:
      return "Undefined";
    case ObjectType::Axis:
      return "Axis";
    case ObjectType::Kinematics:
      return "Kinematics";
  }
  return "";
}

const char* resultName(dl::DlResult r) { return r.toString(); }

std::string withSlash(const std::string& folder) {
  // An empty folder stays empty instead of becoming "/", which would turn "no folder" into the
  // root of the file system. "cfg" becomes "cfg/", and "cfg/" is returned as it is.
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') {
    return folder;
  }
  return folder + "/";
}

void clearObjectDirty(IObj* obj) {
  if (obj == nullptr) {
    return;
  }
  // An object is an axis or a kinematics, and the conversion that does not fit is expected to give
  // null. Call this only once the file and the object agree, because a cleared flag says that
  // nothing is left to save.
  if (IObjAxs* axs = obj->toIObjAxs(); axs != nullptr && axs->getAxsCfg() != nullptr) {
    axs->getAxsCfg()->clearDirtyFlag();
  } else if (IObjKin* kin = obj->toIObjKin(); kin != nullptr && kin->getKinCfg() != nullptr) {
    kin->getKinCfg()->clearDirtyFlag();
  }
}

void fsyncFolder(const std::string& folder) {
  // Creating, renaming or deleting an entry changes the folder itself, and on Linux that change
  // needs a sync of the folder's own descriptor to last through a power loss. A folder that cannot
  // be opened is skipped without a report.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    dl::FileSystemHelper::syncToFileSystem(fd);
    ::close(fd);
  }
}

// The root table of a value checked against a binary schema.
const flatbuffers::Table* verifiedRoot(const dl::Variant& schemaValue, const dl::Variant& value,
                                       const reflection::Schema*& schema) {
  // Reset first, so a failure before the schema is accepted leaves null and not the pointer of an
  // earlier call. Once a table is returned, schema and its root table are both set, and callers
  // dereference them without a test.
  schema = nullptr;
  if (schemaValue.getType() != dl::VariantType::FLATBUFFERS || schemaValue.getData() == nullptr) {
    return nullptr;
  }
  // The schema is verified before the value because the value is checked by means of it. The
  // limits are 64 levels of nesting and 1000000 tables, which bound the work on a damaged buffer.
  flatbuffers::Verifier schemaVerifier(static_cast<const std::uint8_t*>(schemaValue.getData()),
                                       schemaValue.getSize(), 64, 1000000);
  if (!reflection::VerifySchemaBuffer(schemaVerifier)) {
    return nullptr;
  }
  schema = reflection::GetSchema(schemaValue.getData());
  if (value.getType() != dl::VariantType::FLATBUFFERS || value.getData() == nullptr || value.getSize() <= 11 ||
      schema->root_table() == nullptr) {
    return nullptr;
  }
  const auto* data = static_cast<const std::uint8_t*>(value.getData());
  // The first four bytes hold the offset of the root table. It is checked against the size before
  // the reflective verification follows it.
  const auto rootOffset = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data);
  if (rootOffset == 0 || rootOffset >= value.getSize()) {
    return nullptr;
  }
  if (!flatbuffers::Verify(*schema, *schema->root_table(), data, value.getSize(), 64, 1000000)) {
    return nullptr;
  }
  // The returned table points into the buffer of value, as schema points into that of schemaValue,
  // so both Variants must outlive their use.
  return flatbuffers::GetAnyRoot(data);
}

const reflection::Field* fieldById(const reflection::Object& object, std::uint16_t id) {
  if (object.fields() == nullptr) {
    return nullptr;
  }
  // Fields are searched by id because a binary schema sorts them by name, so the id is not an
  // index into this vector. An id the schema does not have gives null, which callers treat as a
  // case of its own.
  for (const auto* field : *object.fields()) {
    if (field->id() == id) {
      return field;
    }
  }
  return nullptr;
}

const reflection::Object* tableOf(const reflection::Schema& schema, const reflection::Field& field) {
  if (field.type()->base_type() != reflection::Obj || schema.objects() == nullptr) {
    return nullptr;
  }
  // The index refers to the schema's object list. It is signed and negative when no object belongs
  // to the type, so the lower bound is tested before the cast to an unsigned type.
  const auto index = field.type()->index();
  return index >= 0 && static_cast<flatbuffers::uoffset_t>(index) < schema.objects()->size()
             ? schema.objects()->Get(index)
             : nullptr;
}

const flatbuffers::String* stringField(const flatbuffers::Table& table, const reflection::Field* field) {
  // The type test keeps GetFieldS from reading a field of another type as a string. Null covers a
  // field unknown to the schema, one of another type and one absent from the table; callers do not
  // tell these apart.
  if (field == nullptr || field->type()->base_type() != reflection::String) {
    return nullptr;
  }
  return flatbuffers::GetFieldS(table, *field);
}

}  // namespace

// A macro, so that __func__ and __LINE__ name the place of the error. It only fills the diagnosis,
// and BR_SEND sends it as a separate step. The dia argument is evaluated twice, so pass a plain
// variable. The do-while form makes the macro one statement that can stand in an if without
// braces.
#define BR_DIAG(dia, detail, ...)                                             \
  do {                                                                        \
    (dia)->setDiagCode(MAIN, (detail), SRC, __func__, __LINE__);              \
    (dia)->setDescriptionFmt(__VA_ARGS__);                                    \
  } while (0)
#define BR_SEND(dia) (dia)->sendDiagnosis(SRC, __func__, __LINE__)

// Traces of this file carry the source file as the system names it.
#define TRACE_AT_SRC(type, ...)                                                  \
  do {                                                                           \
    if (::motion::core::traceEnabled(type)) {                                    \
      ::motion::core::DebugTrace::doTrace((type), SRC, __func__, __LINE__, __VA_ARGS__); \
    }                                                                            \
  } while (0)
// The arguments are evaluated only when the trace type is enabled, so a call with a side effect
// must not stand inside a trace.
#define TRACE_MSG_AT_SRC(...) TRACE_AT_SRC(::motion::core::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define TRACE_WARN_AT_SRC(...) TRACE_AT_SRC(::motion::core::TraceType::TRACE_WARNING, __VA_ARGS__)
#define TRACE_ERR_AT_SRC(...) TRACE_AT_SRC(::motion::core::TraceType::TRACE_ERROR, __VA_ARGS__)

// The type addresses are worked out once here, and readMetadataByObjectType later picks one by
// object type. Null pointers are accepted at this point; the operations test for them and answer
// BR_NULL_POINTER.
BackupRestoreMgr::BackupRestoreMgr(IMotionSys* motionSys, obj_manager::IObjectManager* objectManager,
                                   dl::IClient* client, const PersistenceHelperItf* persistence)
    : m_motionSys(motionSys),
      m_objectManager(objectManager),
      m_client(client),
      m_persistence(persistence),
      m_axisCfgType(ProviderHelper::getTypeString(nt::AXS_CFG)),
      m_kinCfgType(ProviderHelper::getTypeString(nt::KIN_CFG)),
      m_sysCfgType(ProviderHelper::getTypeString(nt::MOTION_CFG)) {}

BackupRestoreMgr::~BackupRestoreMgr() {
  // Trigger workers call this manager: none may outlive it.
  provider_new::SaveLoadWorkers::instance().waitAll();
  // The client belongs to this manager. It is deleted after the wait, because a worker that is
  // still saving or loading may go through it.
  delete m_client;
}

// The pointer is kept without taking ownership and is replaced atomically. Operations load it into
// a local variable, so one method works with the same object from start to end.
void BackupRestoreMgr::setDiagnosisObject(dia::IDia* dia) { m_dia.store(dia); }

void BackupRestoreMgr::setDetail(const std::string& text) {
  // The lock covers the string, since one thread may ask for the detail while another is writing
  // it. Operations start by setting it to "", so a text left over from an earlier failure is not
  // reported for the current one.
  std::lock_guard<std::mutex> lock(m_detailMutex);
  m_detailDiag = text;
}

void BackupRestoreMgr::getDetailDiag(std::string& text) {
  std::lock_guard<std::mutex> lock(m_detailMutex);
  text = m_detailDiag;
}

std::string BackupRestoreMgr::lastError() const {
  // Holds an empty text if there is no service or it does not offer this function, so the result
  // can go into a message without a test. Ask for it directly after the failed call, before
  // another call can replace the service's last error.
  PersistenceDetailDiag detail;
  if (m_persistence != nullptr && m_persistence->PST_getLastError != nullptr) {
    m_persistence->PST_getLastError(m_persistence->handle, &detail);
  }
  return detail.detail;
}

MotionResult BackupRestoreMgr::refusePath(const std::string& path, const std::string& /*id*/, IDiagCollector* diag) {
  // The reason is stored as the detail text in any case and is added to the collector only when
  // there is one.
  const std::string reason = "Path '" + path + "' leaves the configuration folder";
  setDetail(reason);
  if (diag != nullptr) {
    diag->addDiagnosis(MAIN, D_READ_FILE, nt::MOTION_CFG_LOAD, "%s", reason.c_str());
  }
  return BR_INVALID_ARGUMENT;
}

MotionResult BackupRestoreMgr::confinePath(const std::string& path, const std::string& id, IDiagCollector* diag) {
  // An empty path means the default folder and has nothing to check.
  if (path.empty()) {
    return BR_OK;
  }
  if (m_persistence == nullptr || m_persistence->PST_getAbsolutePath == nullptr) {
    return BR_NULL_POINTER;
  }
  // These paths are used with the active configuration as their area: an
  // absolute one must lie inside it, and what follows the root is checked
  // like a relative path.
  std::string relative = path;
  // With root "/data/cfg", the path "/data/cfg/motion/" is reduced to "motion/". The root alone is
  // refused by the size test, and "/data/cfg/" is refused because nothing is left after the
  // slashes are removed.
  if (path.front() == '/') {
    std::string root;
    m_persistence->PST_getRootPath(m_persistence->handle, &root);
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) {
      return refusePath(path, id, diag);
    }
    relative = path.substr(root.size());
    relative.erase(0, relative.find_first_not_of('/'));
    if (relative.empty()) {
      return refusePath(path, id, diag);
    }
  }
  std::string absolute;
  const dl::Variant none;
  // Only the result of the resolution counts here. The absolute path is dropped, and the caller
  // goes on with the path it was given.
  if (static_cast<int32_t>(dl::DlResult(m_persistence->PST_getAbsolutePath(m_persistence->handle, &none, &relative, &absolute))) < 0) {
    return refusePath(path, id, diag);
  }
  return BR_OK;
}

MotionResult BackupRestoreMgr::requestFolder(const dl::Variant& param, const std::string& relative,
                                             std::string& folder, const std::string& id, IDiagCollector* diag) {
  // The request itself is passed along, so the service resolves relative within the configuration
  // the request names. m_persistence is used without a test, so callers check it before.
  if (static_cast<int32_t>(dl::DlResult(m_persistence->PST_getAbsolutePath(m_persistence->handle, &param, &relative, &folder))) >= 0) {
    return BR_OK;
  }
  std::string configurationPath;
  std::string unusedId;
  std::string phase;
  // Reached only on a refusal, to quote the path from the request in the message. If the request
  // cannot be read, the path in the message is empty.
  extractPersistenceData(param, configurationPath, unusedId, phase);
  return refusePath(configurationPath, id, diag);
}

bool BackupRestoreMgr::isBooting() const {
  // Without a motion system or a state text the answer is "not booting", so a null pointer does
  // not block a save at this point.
  const char* state = m_motionSys != nullptr ? m_motionSys->getMotionState() : nullptr;
  return state != nullptr && std::string(state) == "Booting";
}

bool BackupRestoreMgr::readinessGate(const std::string& id) const {
  ISystem* core = m_motionSys != nullptr ? m_motionSys->getSystem() : nullptr;
  const cfg::IBootMgr* boot = core != nullptr ? core->getBootMgr() : nullptr;
  // Blocks only when a boot manager exists and says it has not finished. Saving earlier would
  // write values that are not yet the loaded configuration over the files. With no system or no
  // boot manager the save may go on.
  if (boot != nullptr && !boot->getMotionInitFinished()) {
    TRACE_ERR_AT_SRC("Motion system is not fully startet! Cannot save, because config is not yet loaded! [%s]",
                  id.c_str());
    return false;
  }
  return true;
}

// ------------------------------------------------------------ parameters

dl::Variant BackupRestoreMgr::createPersistenceData(const char* configurationPath, const char* id,
                                                    const char* phase) {
  flatbuffers::FlatBufferBuilder fbb;
  flatbuffers::Offset<flatbuffers::String> path, ident, ph;
  // The strings are created before the table builder starts, because FlatBuffers does not allow a
  // string to be built while a table is open. A null argument leaves its field out, which a reader
  // sees as null and not as "".
  if (configurationPath != nullptr) path = fbb.CreateString(configurationPath);
  if (id != nullptr) ident = fbb.CreateString(id);
  if (phase != nullptr) ph = fbb.CreateString(phase);
  dl::PersistenceParamBuilder builder(fbb);
  if (configurationPath != nullptr) builder.add_configurationPath(path);
  if (id != nullptr) builder.add_id(ident);
  if (phase != nullptr) builder.add_phase(ph);
  fbb.Finish(builder.Finish());
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return value;
}

bool BackupRestoreMgr::isValidPersistenceParam(const dl::Variant& param) {
  if (param.getType() != dl::VariantType::FLATBUFFERS || param.getData() == nullptr || param.getSize() <= 11) {
    return false;
  }
  const auto* data = static_cast<const std::uint8_t*>(param.getData());
  // The root offset is read by hand and must lie within the buffer before the verifier runs. The
  // nullptr given to VerifyBuffer means that no file identifier is expected.
  const auto root = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data);
  if (root == 0 || root >= param.getSize()) {
    return false;
  }
  flatbuffers::Verifier verifier(data, param.getSize(), 64, 1000000);
  return verifier.VerifyBuffer<dl::PersistenceParam>(nullptr);
}

MotionResult BackupRestoreMgr::extractPersistenceData(const dl::Variant& param, std::string& configurationPath,
                                                      std::string& id, std::string& phase) {
  // The interface is open to the kernel and its extensions: verify here too.
  if (!isValidPersistenceParam(param)) {
    return BR_INVALID_ARGUMENT;
  }
  const auto* table = flatbuffers::GetRoot<dl::PersistenceParam>(param.getData());
  // The path field must be present but may be empty; an empty path selects the default folder in
  // the callers.
  if (table->configurationPath() == nullptr) {
    return BR_INVALID_ARGUMENT;
  }
  configurationPath = table->configurationPath()->str();
  // An absent id or phase leaves the caller's string as it was. Callers pass empty strings, so a
  // request without a phase fails the comparison with "SAVE" or "LOAD" instead of counting as
  // either.
  if (table->id() != nullptr) id = table->id()->str();
  if (table->phase() != nullptr) phase = table->phase()->str();
  return BR_OK;
}

std::string BackupRestoreMgr::determineWorkPath(const std::string& base, const std::string& name, ObjectType type) {
  // With a name, base is already the complete file path and is returned unchanged. Without a name
  // it is a folder: "/data/cfg/motion" becomes "/data/cfg/motion/".
  if (!base.empty() && !name.empty()) {
    return base;
  }
  if (!base.empty()) {
    return withSlash(base);
  }
  // The default layout, relative to the persistence root: an empty base with the axis X gives
  // "motion/Axis/X.json", and an empty base without a name gives "motion/".
  std::string path = "motion/";
  if (name.empty()) {
    return path;
  }
  switch (type) {
    case ObjectType::Axis:
      return path + "Axis/" + name + ".json";
    case ObjectType::Kinematics:
      return path + "Kinematics/" + name + ".json";
    default:
      return path + name + ".json";
  }
}

MotionResult BackupRestoreMgr::getObjectConfigNodeURI(ObjectType type, const std::string& name, std::string& uri) {
  if (type != ObjectType::Axis && type != ObjectType::Kinematics) {
    return BR_NO_CFG_NODE;
  }
  uri = type == ObjectType::Axis ? nt::AXS_CFG : nt::KIN_CFG;
  uri.replace(uri.find('*'), 1, name);
  return BR_OK;
}

MotionResult BackupRestoreMgr::getFileNameFromPath(const std::string& path, std::string& name) {
  auto cut = path.rfind('/');
  // The backslash is considered only if there is no "/" in the path. "/data/Axis/X.json" gives
  // "X", and cutting at the last dot turns "a.b.json" into "a.b".
  if (cut == std::string::npos) {
    cut = path.rfind('\\');
  }
  name = cut == std::string::npos ? path : path.substr(cut + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    name.resize(dot);
  }
  return BR_OK;
}

MotionResult BackupRestoreMgr::prepareLoadSave(const char* operation, const std::string& path, const std::string& id) {
  // Checks the three pointers that the execute methods use afterwards without a test. m_dia is not
  // among them: the caller must have tested it, because it is dereferenced below.
  if (m_persistence == nullptr || m_client == nullptr || m_objectManager == nullptr) {
    TRACE_ERR_AT_SRC("Null-Pointer detected! Abort %s operation... [%s]", operation, id.c_str());
    return BR_NULL_POINTER;
  }
  TRACE_MSG_AT_SRC("Try to %s global motion config: FilePath %s  URI: %s [%s]", operation, path.c_str(), nt::MOTION_CFG,
                id.c_str());
  dia::IDia* dia = m_dia.load();
  // Clearing comes first, so a diagnosis sent later cannot carry data of an earlier operation. The
  // source info names the file, so a later error can be traced to it.
  dia->clear();
  dia->init("", ObjectType::Undefined);
  dia->setURI(nt::MOTION_CFG);
  dia->setCmdSourceInfo(dia::CmdSourceType::FILE, path.c_str(), 0);
  return BR_OK;
}

MotionResult BackupRestoreMgr::prepareLoadSave(const char* operation, const std::string& name, ObjectType type,
                                               const std::string& node, const std::string& base,
                                               std::string& filePath, const std::string& id) {
  if (m_persistence == nullptr || m_client == nullptr || m_objectManager == nullptr) {
    TRACE_ERR_AT_SRC("Null-Pointer detected! Abort %s operation... [%s]", operation, id.c_str());
    return BR_NULL_POINTER;
  }
  // The type, name and node are needed together: the first two form the default path and the node
  // is what is read or written. An object of undefined type is refused before the diagnosis is
  // touched.
  if (name.empty() || type == ObjectType::Undefined || node.empty()) {
    TRACE_ERR_AT_SRC("Invalid argument! Abort %s operation... [%s]", operation, id.c_str());
    return BR_INVALID_ARGUMENT;
  }
  // filePath is an output for the caller. With an empty base it becomes the default path of the
  // object, so the caller must use it and not base.
  filePath = determineWorkPath(base, name, type);
  const char* text = type == ObjectType::Axis ? "Axis" : type == ObjectType::Kinematics ? "Kinematics" : "";
  TRACE_MSG_AT_SRC("Try to %s single motion object config: Name: %s  Type: %s  FilePath %s  URI: %s [%s]", operation,
                name.c_str(), text, filePath.c_str(), node.c_str(), id.c_str());
  dia::IDia* dia = m_dia.load();
  dia->clear();
  dia->init(name, type);
  dia->setURI(node);
  dia->setCmdSourceInfo(dia::CmdSourceType::FILE, filePath.c_str(), 0);
  return BR_OK;
}

// ------------------------------------------------------------------ saves

MotionResult BackupRestoreMgr::savePrepareCommon(const dl::Variant& param, const std::string& name, const char* what,
                                                 std::string& configurationPath, std::string& id) {
  TRACE_MSG_AT_SRC("Start of %s of motion object %s.", what, name.c_str());
  setDetail("");
  std::string phase;
  const MotionResult r = extractPersistenceData(param, configurationPath, id, phase);
  if (failed(r)) {
    return r;
  }
  // A single object has nothing to do in other phases, so they are refused as an invalid argument.
  // saveMotionCfg treats this differently and answers BR_OK without saving.
  if (upper(phase) != "SAVE") {
    TRACE_ERR_AT_SRC("Wrong phase for %s of motion object %s [%s]", what, name.c_str(), id.c_str());
    return BR_INVALID_ARGUMENT;
  }
  if (!readinessGate(id)) {
    return BR_NOT_NOW;
  }
  return BR_OK;
}

MotionResult BackupRestoreMgr::save(const std::string& objectName, ObjectType type,
                                    const std::string& objectConfigNodeUri, const std::string& path) {
  setDetail("");
  // A request is built from the plain path, because the external configuration manager expects
  // one. The path itself is passed beside it as the file to write.
  const dl::Variant param = createPersistenceData(path.c_str(), "", "SAVE");
  return executeSaveObj(objectName, type, objectConfigNodeUri, path, "", param);
}

MotionResult BackupRestoreMgr::save(const dl::Variant& param, const std::string& objectName, ObjectType type,
                                    const std::string& objectConfigNodeUri) {
  std::string path;
  std::string id;
  const MotionResult r = savePrepareCommon(param, objectName, "saving the object configuration", path, id);
  if (failed(r)) {
    return r;
  }
  return executeSaveObj(objectName, type, objectConfigNodeUri, path, id, param);
}

MotionResult BackupRestoreMgr::executeSaveObj(const std::string& name, ObjectType type, const std::string& node,
                                              const std::string& base, const std::string& id,
                                              const dl::Variant& param) {
  dia::IDia* dia = m_dia.load();
  if (dia == nullptr) {
    TRACE_ERR_AT_SRC("Null-Pointer detected! Abort save operation... [%s]", id.c_str());
    return BR_NULL_POINTER;
  }
  // The node's own file is written first, and external data follows only if that succeeded.
  // saveInternal also verifies m_objectManager, which the lookup below uses without a test.
  const MotionResult r = saveInternal(name, type, node, base, id);
  if (failed(r)) {
    BR_SEND(dia);
    return r;
  }
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  IExtCfgMgr* ext = system != nullptr ? system->getExtCfgMgr() : nullptr;
  IObj* obj = m_objectManager->findObject(name.c_str(), type);
  // The object can be gone between the two steps. Its file has been written by then, so this is
  // traced and not reported as a failure.
  if (obj == nullptr) {
    TRACE_ERR_AT_SRC("Motion object with name: %s does not exist for saving external configuration [%s]", name.c_str(),
                  id.c_str());
    return BR_OK;
  }
  return ext != nullptr ? ext->saveObj(*obj, *dia, param) : BR_OK;
}

MotionResult BackupRestoreMgr::saveInternal(const std::string& name, ObjectType type, const std::string& node,
                                            const std::string& base, const std::string& id) {
  std::string filePath;
  const MotionResult r = prepareLoadSave("save", name, type, node, base, filePath, id);
  if (failed(r)) {
    return r;
  }
  dia::IDia* dia = m_dia.load();
  if (isBooting()) {
    BR_DIAG(dia, D_NOT_NOW, "Saving not possible while booting [%s]", id.c_str());
    return BR_NOT_NOW;
  }
  // Undefined as the type looks the object up by name alone, whatever its kind.
  IObj* obj = m_objectManager->findObject(name.c_str(), ObjectType::Undefined);
  if (obj == nullptr) {
    BR_DIAG(dia, D_NO_OBJECT, "[%s]", id.c_str());
    return BR_NO_OBJECT;
  }
  // The service reads the node and writes the file by itself, so the values saved are those the
  // node returns at this moment.
  const dl::DlResult saved = m_persistence->PST_saveDataaddress(m_persistence->handle, &node, &filePath);
  if (static_cast<int32_t>(saved) < 0) {
    const std::string error = lastError();
    setDetail(error);
    BR_DIAG(dia, D_WRITE_FILE, "DlResult: %s, DetailDiag: %s [%s]", resultName(saved), error.c_str(), id.c_str());
    return BR_PERSISTENCE_FAILED;
  }
  // Done only after the file is written: a failed save leaves the flag set, and the change still
  // counts as unsaved.
  clearObjectDirty(obj);
  return BR_OK;
}

MotionResult BackupRestoreMgr::saveSys(const std::string& path) {
  setDetail("");
  const dl::Variant param = createPersistenceData(path.c_str(), "", "SAVE");
  return executeSaveSys(path, "", param);
}

MotionResult BackupRestoreMgr::saveSys(const dl::Variant& param) {
  TRACE_MSG_AT_SRC("%s", "Start to save the Ordix MOTION system configuration.");
  setDetail("");
  std::string path;
  std::string id;
  std::string phase;
  MotionResult r = extractPersistenceData(param, path, id, phase);
  if (failed(r)) {
    return r;
  }
  if (upper(phase) != "SAVE") {
    TRACE_ERR_AT_SRC("Wrong phase for saving motion system configuration [%s]", id.c_str());
    return BR_INVALID_ARGUMENT;
  }
  if (!readinessGate(id)) {
    return BR_NOT_NOW;
  }
  std::string filePath = path;
  // An empty path means the system file in the motion folder of the request's configuration. The
  // service resolves "motion/" against param, so the file goes to the configuration the request
  // names.
  if (path.empty()) {
    if (m_persistence == nullptr) {
      TRACE_ERR_AT_SRC("Null-Pointer detected! Abort save the Ordix MOTION system configuration... [%s]", id.c_str());
      return BR_NULL_POINTER;
    }
    const std::string relative = "motion/";
    std::string absolute;
    m_persistence->PST_getAbsolutePath(m_persistence->handle, &param, &relative, &absolute);
    filePath = withSlash(absolute) + m_systemFileName;
  }
  return executeSaveSys(filePath, id, param);
}

MotionResult BackupRestoreMgr::executeSaveSys(const std::string& filePath, const std::string& id,
                                              const dl::Variant& param) {
  dia::IDia* dia = m_dia.load();
  if (dia == nullptr) {
    TRACE_ERR_AT_SRC("Null-Pointer detected! Abort save operation... [%s]", id.c_str());
    return BR_NULL_POINTER;
  }
  const MotionResult r = prepareLoadSave("save", filePath, id);
  if (failed(r)) {
    return r;
  }
  if (isBooting()) {
    BR_DIAG(dia, D_NOT_NOW, "Saving not possible while booting [%s]", id.c_str());
    BR_SEND(dia);
    return BR_NOT_NOW;
  }
  auto cut = filePath.rfind('/');
  if (cut == std::string::npos) {
    cut = filePath.rfind('\\');
  }
  // The system folder lies beside the system file. For "/data/cfg/motion/s.json" its path is
  // "/data/cfg/motion/" followed by m_systemFolderName; a file name without a separator gives the
  // folder name alone.
  const std::string oldFolder = (cut == std::string::npos ? std::string() : filePath.substr(0, cut + 1)) +
                                m_systemFolderName;
  // The folder is removed before anything is written, so entries of an earlier save do not remain
  // beside the new ones. If it cannot be removed, the system file is left unwritten.
  const dl::DlResult deleted = m_persistence->PST_deleteDirectory(m_persistence->handle, &oldFolder);
  if (static_cast<int32_t>(deleted) < 0) {
    BR_DIAG(dia, D_DELETE_FOLDER, "Folder path: %s  DlResult: %s [%s]", oldFolder.c_str(), resultName(deleted),
            id.c_str());
    BR_SEND(dia);
    return BR_PERSISTENCE_FAILED;
  }
  const std::string node = nt::MOTION_CFG;
  const dl::DlResult saved = m_persistence->PST_saveDataaddress(m_persistence->handle, &node, &filePath);
  if (static_cast<int32_t>(saved) < 0) {
    const std::string error = lastError();
    setDetail(error);
    BR_DIAG(dia, D_WRITE_FILE, "DlResult: %s, Detail: %s [%s]", resultName(saved), error.c_str(), id.c_str());
    BR_SEND(dia);
    return BR_PERSISTENCE_FAILED;
  }
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  IExtCfgMgr* ext = system != nullptr ? system->getExtCfgMgr() : nullptr;
  if (ext != nullptr && system != nullptr) {
    // External data is saved after the node's file. A failure here returns before the dirty flag
    // is cleared, so the system still counts as changed although its file is new.
    const MotionResult e = ext->saveSys(*system, *dia, param);
    if (failed(e)) {
      return e;
    }
  }
  if (system != nullptr && system->getCfg() != nullptr) {
    system->getCfg()->clearDirtyFlag();
  }
  return BR_OK;
}

MotionResult BackupRestoreMgr::saveMotionCfg(const std::string& path) {
  TRACE_MSG_AT_SRC("%s", "Start to save the system configuration.");
  setDetail("");
  if (m_persistence == nullptr || m_dia.load() == nullptr) {
    TRACE_ERR_AT_SRC("%s", "Null-Pointer detected! Abort save system configuration...");
    return BR_NULL_POINTER;
  }
  // An empty path becomes "motion/", which executeCfgSave places below the persistence root. The
  // request built next keeps the path as it was given.
  const std::string folder = determineWorkPath(path, "", ObjectType::Undefined);
  TRACE_MSG_AT_SRC("Target configuration folder path: %s", folder.c_str());
  const dl::Variant param = createPersistenceData(path.c_str(), "", "SAVE");
  return executeCfgSave(folder, "", param);
}

MotionResult BackupRestoreMgr::saveMotionCfg(const dl::Variant& param) {
  TRACE_MSG_AT_SRC("%s", "Start to save the Ordix MOTION configuration.");
  setDetail("");
  if (m_persistence == nullptr || m_dia.load() == nullptr) {
    TRACE_ERR_AT_SRC("%s", "Null-Pointer detected! Abort save system configuration...");
    return BR_NULL_POINTER;
  }
  std::string path;
  std::string id;
  std::string phase;
  const MotionResult r = extractPersistenceData(param, path, id, phase);
  if (failed(r)) {
    return r;
  }
  // A save can be announced in several phases, and this manager acts in one of them. The others
  // are answered with BR_OK, so they do not make the whole sequence fail.
  if (upper(phase) != "SAVE") {
    TRACE_MSG_AT_SRC("Saving motion configuration in phase %s. No actual saving executed. [%s]", phase.c_str(),
                  id.c_str());
    return BR_OK;
  }
  if (!readinessGate(id)) {
    return BR_NOT_NOW;
  }
  const std::string relative = "motion/";
  std::string folder;
  // The result is judged by the folder: if it stays empty, withSlash keeps it empty and
  // executeCfgSave refuses an empty folder.
  m_persistence->PST_getAbsolutePath(m_persistence->handle, &param, &relative, &folder);
  return executeCfgSave(withSlash(folder), id, param);
}

MotionResult BackupRestoreMgr::determineSaveFileInformation(const std::string& folder,
                                                            std::vector<FileInformation>& list,
                                                            const std::string& id) {
  std::vector<std::string> names;
  m_objectManager->getMotionObjectNames(names, ObjectType::Undefined);
  // Sorting gives the same order of files for the same set of objects, whatever order the object
  // manager returns.
  std::sort(names.begin(), names.end());
  MotionResult result = BR_OK;
  for (const auto& name : names) {
    IObj* obj = m_objectManager->findObject(name.c_str(), ObjectType::Undefined);
    // The names are a snapshot, so an object deleted since then is skipped without an error.
    if (obj == nullptr) {
      continue;
    }
    const ObjectType type = obj->getObjectType();
    std::string node;
    if (failed(getObjectConfigNodeURI(type, name, node))) {
      TRACE_ERR_AT_SRC("Could not determine object config node URI for object: %s [%s]", name.c_str(), id.c_str());
      dia::IDia* dia = m_dia.load();
      BR_DIAG(dia, D_NODE_UNKNOWN, "Object name: %s [%s]", name.c_str(), id.c_str());
      BR_SEND(dia);
      // One object without a node address does not end the loop: the others still get their entry,
      // and the failure is kept for the return value.
      result = BR_NODE_UNKNOWN;
      continue;
    }
    // With the folder "/data/cfg/motion" the axis X is saved to "/data/cfg/motion/Axis/X.json".
    list.push_back({withSlash(folder) + typeText(type) + "/" + name + ".json", name, node, type});
  }
  return result;
}

void BackupRestoreMgr::saveComponentsInfo(const std::string& root) {
  const std::string node = nt::MOTION_STATE_COMPONENTS;
  const std::string path = root + COMPONENTS_INFO_FILE_PATH;
  const dl::DlResult r = m_persistence->PST_saveDataaddress(m_persistence->handle, &node, &path);
  // A failure is traced and goes no further, so missing component information does not make a
  // configuration save fail.
  if (static_cast<int32_t>(r) < 0) {
    TRACE_ERR_AT_SRC("Can't save components info. DlResult: %s, Detail: %s", resultName(r), lastError().c_str());
  }
}

void BackupRestoreMgr::saveStringToFile(const std::string& content, const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  // create_directories returns false both when the folder already exists and when it cannot be
  // made; ec tells the two apart, and only the second ends the method.
  if (!parent.empty() && !fs::create_directories(parent, ec) && ec) {
    TRACE_MSG_AT_SRC("Creation of folder %s failed: %s", parent.c_str(), ec.message().c_str());
    return;
  }
  // Temporary file, sync and rename: a write cut off leaves the old file
  // whole where writing over it in place would leave it cut short.
  // Write errors are not reported.
  dl::FileSystemHelper::createAndWriteFile(path, content);
}

bool BackupRestoreMgr::readFileToString(const std::string& path, std::string& content) {
  std::error_code ec;
  // A missing, empty or unreadable file gives false, and content is then not to be used. The type
  // is tested before the size, since file_size is meant for regular files.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0 || ec) {
    return false;
  }
  return dl::FileSystemHelper::readFileAsString(path, content);
}

MotionResult BackupRestoreMgr::executeCfgSave(const std::string& folder, const std::string& id,
                                              const dl::Variant& param) {
  dia::IDia* dia = m_dia.load();
  dia->clear();
  dia->setCmdSourceInfo(dia::CmdSourceType::FILE, folder.c_str(), 0);
  // Saving during boot or during a load would write a configuration that is only partly in place.
  // The request-based loads hold m_loadActive while they run, and it is tested here before any
  // folder is touched.
  if (isBooting() || m_loadActive.load()) {
    BR_DIAG(dia, D_NOT_NOW, "Saving not possible: %s [%s]",
            m_loadActive.load() ? "loading currently active" : "still in booting state", id.c_str());
    BR_SEND(dia);
    return BR_NOT_NOW;
  }
  std::string root;
  m_persistence->PST_getRootPath(m_persistence->handle, &root);
  // The target folder as an absolute path; the root itself holds every
  // module's configuration and is never replaced.
  fs::path target = folder.empty() || folder.front() != '/' ? fs::path(root) / folder : fs::path(folder);
  target = target.lexically_normal();
  if (!target.has_filename()) {
    target = target.parent_path();
  }
  const fs::path rootPath = fs::path(root).lexically_normal();
  // The persistence deletes only inside its root: a folder it would not
  // delete (of another configuration, outside) is left as it is, and the
  // save ends with the refusal of that delete.
  {
    std::error_code ec;
    // Both sides are resolved through symbolic links before they are compared, so a link that
    // leads out of the root is seen as outside. For "/data/cfg/motion" below is "motion"; for
    // "/data/other" it starts with ".." and the save is refused.
    const fs::path below = fs::weakly_canonical(target, ec).lexically_relative(fs::weakly_canonical(rootPath, ec));
    if (folder.empty() || below.empty() || *below.begin() == "..") {
      const dl::DlResult refused = folder.empty()
                                       ? dl::DlResult(m_persistence->PST_deleteDirectory(m_persistence->handle, &folder))
                                       : dl::DlResult(dl::DL_INVALID_VALUE);
      BR_DIAG(dia, D_DELETE_FOLDER, "Folder path: %s  DlResult: %s [%s]", folder.c_str(), resultName(refused),
              id.c_str());
      BR_SEND(dia);
      return BR_PERSISTENCE_FAILED;
    }
  }
  // The target must lie strictly below the root. From "/data/cfg/motion" the root is reached by
  // "..", which passes; from "/data" it is reached by "cfg", without "..", so a folder that
  // contains the root is refused.
  if (target == rootPath || target == rootPath.parent_path() || target.string().size() <= 1 ||
      rootPath.lexically_relative(target).string().find("..") == std::string::npos) {
    return BR_INVALID_ARGUMENT;
  }
  std::string experimental;
  // Read into memory before the folder is moved aside and written again afterwards, so the content
  // survives even if its path lies in the folder being replaced. An empty or missing file is not
  // written again.
  const bool haveExperimental = readFileToString(root + EXPERIMENTAL_FILE_PATH, experimental);

  // The old folder is moved aside and the save writes a fresh one in its
  // place: the extensions write their files (points, cam tables, probes,
  // flex profiles) into the configuration folder of the request while the
  // save runs, so that folder is the one that must stay. Files of objects
  // that no longer exist go with the old folder; a failed save puts the
  // old folder back whole.
  const std::string targetPath = target.string();
  const std::string retired = targetPath + ".replaced";
  // Present in the new folder until the save is complete.
  const std::string incomplete = withSlash(targetPath) + ".saving";
  {
    std::error_code ec;
    if (fs::is_directory(retired, ec)) {
      // A save that was cut off left the old folder aside and a part of
      // the new one: the old one is the whole configuration. Beside a
      // complete folder it is only what a save could not delete.
      const bool cutOff = !fs::exists(target, ec) || fs::exists(incomplete, ec);
      const std::string& gone = cutOff ? targetPath : retired;
      const dl::DlResult d = m_persistence->PST_deleteDirectory(m_persistence->handle, &gone);
      // The rename waits for a successful delete, because the retired folder cannot take the place
      // of a target that still has content.
      if (static_cast<int32_t>(d) >= 0 && cutOff) {
        fs::rename(retired, target, ec);
      }
      if (static_cast<int32_t>(d) < 0 || ec) {
        BR_DIAG(dia, D_DELETE_FOLDER, "Folder path: %s  DlResult: %s [%s]", gone.c_str(),
                static_cast<int32_t>(d) < 0 ? resultName(d) : "DL_FAILED", id.c_str());
        BR_SEND(dia);
        return BR_PERSISTENCE_FAILED;
      }
    }
    // A first save has no folder to move aside, so retired does not exist afterwards. The end of
    // the method tests for it before moving anything back.
    if (fs::exists(target, ec)) {
      fs::rename(target, retired, ec);
    }
    // The folder must be newly made: create_directories returns false for one that is already
    // there, and then no marker is written and the test below ends the save.
    if (!ec && fs::create_directories(target, ec) && !ec) {
      fs::permissions(target, fs::perms(0755), ec);
      std::ofstream(incomplete).close();
      // The permissions of the marker use an error_code of their own, so a failure to set them
      // does not end the save; ec still holds the result for the folder.
      std::error_code mode;
      fs::permissions(incomplete, fs::perms(0644), mode);
    }
    std::error_code marked;
    if (ec || !fs::exists(incomplete, marked)) {
      // Nothing written yet: the old folder goes back in place.
      std::error_code back;
      if (fs::exists(retired, back)) {
        // remove deletes an empty folder but not a filled one. At this point the new folder can
        // hold no configuration yet, so this clears the way for the rename.
        fs::remove(target, back);
        fs::rename(retired, target, back);
      }
      BR_DIAG(dia, D_DELETE_FOLDER, "Folder path: %s  DlResult: %s [%s]", target.c_str(), "DL_FAILED", id.c_str());
      BR_SEND(dia);
      return BR_PERSISTENCE_FAILED;
    }
  }
  if (haveExperimental) {
    saveStringToFile(experimental, root + EXPERIMENTAL_FILE_PATH);
  }
  saveComponentsInfo(root);
  std::vector<FileInformation> list;
  determineSaveFileInformation(targetPath, list, id);
  TRACE_MSG_AT_SRC("Number of configuration files to store: %d [%s]", static_cast<int>(list.size()), id.c_str());
  MotionResult objects = list.empty() ? BR_OK_NO_OBJECTS : BR_OK;
  // The loop goes on after a failure, so the diagnoses of the other objects are raised as well.
  // The result keeps the last failure, and one is enough to bring the old folder back.
  for (const auto& entry : list) {
    TRACE_MSG_AT_SRC("Save file: %s [%s]", entry.filePath.c_str(), id.c_str());
    const MotionResult r =
        executeSaveObj(entry.objectName, entry.objectType, entry.objectConfigNodeUri, entry.filePath, id, param);
    if (failed(r)) {
      objects = r;
    }
  }
  const MotionResult system = executeSaveSys(withSlash(targetPath) + m_systemFileName, id, param);
  // A failure of the system configuration takes precedence over one of an object. Without failures
  // the object result stands, which is BR_OK_NO_OBJECTS for an empty configuration.
  MotionResult result = failed(system) ? system : objects;
  std::error_code ec;
  if (failed(result)) {
    // Back to the configuration saved last, whatever this save wrote.
    if (fs::exists(retired, ec)) {
      // The partial folder is deleted before the rename, which needs the name to be free. The
      // diagnoses of the failed steps were sent before, and the result of the save stays the
      // original failure.
      m_persistence->PST_deleteDirectory(m_persistence->handle, &targetPath);
      fs::rename(retired, target, ec);
    } else {
      m_persistence->PST_deleteDirectory(m_persistence->handle, &targetPath);
    }
  } else {
    std::error_code done;
    // The order matters. The marker goes first, then the folder is synced, and the old folder is
    // deleted last. An interruption before the marker is gone makes the next save restore the old
    // folder; one after it leaves a complete new folder and an old one to delete.
    fs::remove(incomplete, done);
    fsyncFolder(targetPath);
    m_persistence->PST_deleteDirectory(m_persistence->handle, &retired);
  }
  // The renames and deletes changed the parent folder, so it is synced too, after success as well
  // as after failure.
  fsyncFolder(target.parent_path().string());
  TRACE_MSG_AT_SRC("Saving the system configuration finished! [%s]", id.c_str());
  return result;
}

MotionResult BackupRestoreMgr::makePersistent(const dl::Variant& param, const std::string& objectName) {
  std::string path;
  std::string id;
  const MotionResult common = savePrepareCommon(param, objectName, "making changes persistent", path, id);
  // Both steps run before either result counts.
  const MotionResult prepared = m_dia.load() == nullptr ? BR_NULL_POINTER : prepareLoadSave("save", path, id);
  if (failed(common)) {
    return common;
  }
  if (failed(prepared)) {
    return prepared;
  }
  // An object that exists is saved and one that does not has its files removed, so the folder
  // follows the objects in memory. An empty path in the request selects the default file of the
  // object.
  if (IObj* obj = m_objectManager->findObject(objectName.c_str(), ObjectType::Undefined); obj != nullptr) {
    std::string node;
    if (failed(getObjectConfigNodeURI(obj->getObjectType(), objectName, node))) {
      TRACE_ERR_AT_SRC("Could not determine object config node URI for object: %s [%s]", objectName.c_str(),
                    id.c_str());
      return BR_NODE_UNKNOWN;
    }
    return executeSaveObj(objectName, obj->getObjectType(), node, path, id, param);
  }
  // The name is the last address segment: it must be an object's name
  // before it becomes part of a path.
  if (!ProviderHelper::checkObjectName(objectName)) {
    return BR_INVALID_ARGUMENT;
  }
  std::string root;
  m_persistence->PST_getRootPath(m_persistence->handle, &root);
  // The object is gone and its type with it, so both folders are searched. For each, the file
  // named after the object and the folder of the same name are removed.
  for (const std::string& folder : {m_axisFolderName, m_kinFolderName}) {
    const std::string file = root + "/motion/" + folder + "/" + objectName + ".json";
    TRACE_MSG_AT_SRC("Delete file '%s' [%s]", file.c_str(), id.c_str());
    const PST_FILE_LIST files{file};
    // Whatever is not there or cannot go is left: the object is gone.
    if (m_persistence->PST_fileExists(m_persistence->handle, &file)) {
      m_persistence->PST_deleteFiles(m_persistence->handle, &files);
    }
    const std::string sub = root + "/motion/" + folder + "/" + objectName;
    TRACE_MSG_AT_SRC("Delete folder '%s' [%s]", sub.c_str(), id.c_str());
    m_persistence->PST_deleteDirectory(m_persistence->handle, &sub);
  }
  return BR_OK;
}

// ------------------------------------------------------------------ loads

dl::DlResult BackupRestoreMgr::readMetadataByObjectType(ObjectType type, dl::Variant& value) {
  const std::string* address = nullptr;
  switch (type) {
    case ObjectType::Axis:
      address = &m_axisCfgType;
      break;
    case ObjectType::Kinematics:
      address = &m_kinCfgType;
      break;
    case ObjectType::Undefined:
      // Undefined stands for the system configuration here, as the system is neither an axis nor a
      // kinematics.
      address = &m_sysCfgType;
      break;
  }
  if (address == nullptr) {
    return dl::DL_FAILED;
  }
  // The value read is the binary schema of the node's type. The service needs it to turn JSON into
  // a FlatBuffer, so a load cannot start without it.
  return m_client->readSync(*address, &value, "");
}

MotionResult BackupRestoreMgr::findCfgFiles(const std::string& folder, ObjectType type, const std::string& id,
                                            std::vector<FileInformation>& list) {
  dia::IDia* dia = m_dia.load();
  dia->setCmdSourceInfo(dia::CmdSourceType::FILE, folder.c_str(), 0);
  PST_FILE_LIST entries;
  // The dot is escaped, so it stands for a dot and not for any character. Files without the ending
  // ".json" are left out of the list.
  const std::string pattern = "(.*)\\.json";
  const dl::DlResult r =
      m_persistence->PST_browseDirectoryRegex(m_persistence->handle, &folder, false, &pattern, &entries);
  // Only a folder that is not there is an empty configuration; one that is
  // there but refused fails like any other browse.
  if (r == static_cast<uint32_t>(dl::DL_INVALID_VALUE) && !onDisk(m_persistence, folder)) {
    TRACE_MSG_AT_SRC("Browse did not find configuration folder %s; seems to be an empty configuration [%s]",
                  folder.c_str(), id.c_str());
    return BR_NO_FOLDER;
  }
  if (static_cast<int32_t>(r) < 0) {
    TRACE_ERR_AT_SRC("Error %s on folder browse of %s [%s]", resultName(r), folder.c_str(), id.c_str());
    return BR_PERSISTENCE_FAILED;
  }
  // Sorted, so objects are loaded and created in the same order on each load of the same folder.
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    dia->setCmdSourceInfo(dia::CmdSourceType::FILE, entry.c_str(), 0);
    std::string name;
    // The object name is the file name without its ending, so "X.json" describes the object X.
    // Renaming a file means loading another object.
    getFileNameFromPath(entry, name);
    std::string node;
    getObjectConfigNodeURI(type, name, node);
    list.push_back({entry, name, node, type});
  }
  return BR_OK;
}

MotionResult BackupRestoreMgr::getAvailableFiles(const std::string& base, const std::string& id,
                                                 std::vector<FileInformation>& list) {
  const std::string folder = determineWorkPath(base, "", ObjectType::Undefined);
  TRACE_MSG_AT_SRC("Configuration folder path: %s [%s]", base.c_str(), id.c_str());
  dia::IDia* dia = m_dia.load();
  dia->clear();
  dia->setCmdSourceInfo(dia::CmdSourceType::FILE, folder.c_str(), 0);
  // Axes are listed before kinematics, and executeCfgLoad follows this order, so the axes have
  // been created and loaded by the time the first kinematics is handled. A missing axis folder
  // does not stop the search for kinematics.
  MotionResult r = findCfgFiles(folder + m_axisFolderName, ObjectType::Axis, id, list);
  if (failed(r) && r != BR_NO_FOLDER) {
    BR_DIAG(dia, D_BROWSE, "[%s]", id.c_str());
    BR_SEND(dia);
    return r;
  }
  r = findCfgFiles(folder + m_kinFolderName, ObjectType::Kinematics, id, list);
  if (failed(r) && r != BR_NO_FOLDER) {
    BR_DIAG(dia, D_BROWSE, "[%s]", id.c_str());
    BR_SEND(dia);
  }
  return r;
}

MotionResult BackupRestoreMgr::loadSys(const std::string& path, IDiagCollector& diag) {
  setDetail("");
  // Checked before the request is built, so a refused path leaves the system configuration
  // untouched.
  if (const MotionResult c = confinePath(path, "", &diag); failed(c)) {
    return c;
  }
  const dl::Variant param = createPersistenceData(path.c_str(), "", "LOAD");
  return executeLoadSys(path, "", param, diag);
}

MotionResult BackupRestoreMgr::loadSys(const dl::Variant& param, IDiagCollector& diag) {
  setDetail("");
  // Declared before the first return, so the flag covers the whole call on every path.
  // executeCfgSave reads the flag and answers BR_NOT_NOW while it is set.
  LoadActive active(m_loadActive);
  TRACE_MSG_AT_SRC("%s", "Start to load the Ordix MOTION system configuration.");
  std::string path;
  std::string id;
  std::string phase;
  const MotionResult r = extractPersistenceData(param, path, id, phase);
  if (failed(r)) {
    return r;
  }
  if (upper(phase) != "LOAD") {
    TRACE_ERR_AT_SRC("Wrong phase for loading motion system configuration [%s]", id.c_str());
    return BR_INVALID_ARGUMENT;
  }
  std::string filePath = path;
  if (path.empty()) {
    if (m_persistence == nullptr) {
      TRACE_ERR_AT_SRC("Null-Pointer detected! Abort load the Ordix MOTION system configuration... [%s]", id.c_str());
      return BR_NULL_POINTER;
    }
    const std::string relative = "motion/";
    std::string absolute;
    // The default file is resolved through the request. The service confines that path itself,
    // whereas a path named in the request goes through confinePath in the other branch.
    if (const MotionResult c = requestFolder(param, relative, absolute, id, &diag); failed(c)) {
      return c;
    }
    filePath = withSlash(absolute) + m_systemFileName;
  } else if (const MotionResult c = confinePath(path, id, &diag); failed(c)) {
    return c;
  }
  return executeLoadSys(filePath, id, param, diag);
}

MotionResult BackupRestoreMgr::executeLoadSys(const std::string& filePath, const std::string& id,
                                              const dl::Variant& param, IDiagCollector& diag) {
  dia::IDia* dia = m_dia.load();
  if (dia == nullptr) {
    TRACE_ERR_AT_SRC("Null-Pointer detected! Abort load operation...  [%s]", id.c_str());
    return BR_NULL_POINTER;
  }
  MotionResult r = prepareLoadSave("load", filePath, id);
  if (failed(r)) {
    return r;
  }
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  // Three cases follow: the service can see the file and it is loaded; the file is on disk but the
  // service cannot see it, which is an error; or there is no file, and the configuration is reset.
  if (m_persistence->PST_fileExists(m_persistence->handle, &filePath)) {
    dl::Variant schema;
    const dl::DlResult s = readMetadataByObjectType(ObjectType::Undefined, schema);
    if (static_cast<int32_t>(s) < 0) {
      BR_DIAG(dia, D_SCHEMA, "DlResult: %s [%s]", resultName(s), id.c_str());
      return BR_SCHEMA_FAILED;
    }
    dl::Variant value;
    const dl::DlResult l = m_persistence->PST_loadData(m_persistence->handle, &filePath, &schema, &value);
    if (static_cast<int32_t>(l) < 0) {
      const std::string error = lastError();
      setDetail(error);
      BR_DIAG(dia, D_READ_FILE, "DlResult: %s, Detail: %s [%s]", resultName(l), error.c_str(), id.c_str());
      diag.addDiagnosis(MAIN, D_READ_FILE, nt::MOTION_CFG_LOAD, "%s", error.c_str());
      return BR_PERSISTENCE_FAILED;
    }
    // The value takes the same way as a write from outside, through the node, so the node's own
    // handling of a write applies to loaded values too.
    const dl::DlResult w = m_client->writeSync(nt::MOTION_CFG, &value, "");
    if (static_cast<int32_t>(w) < 0) {
      BR_DIAG(dia, D_WRITE_NODE, "DlResult: %s [%s]", resultName(w), id.c_str());
      const std::string detail = " writeSync error : " + filePath;
      setDetail(detail);
      diag.addDiagnosis(MAIN, D_WRITE_NODE, nt::MOTION_CFG, "%s", detail.c_str());
      return BR_WRITE_FAILED;
    }
    r = BR_OK;
  } else if (onDisk(m_persistence, filePath)) {
    // The file is there but cannot be read: the system keeps its
    // configuration rather than being reset.
    const std::string detail = "The system configuration file " + filePath + " cannot be read: " + lastError();
    setDetail(detail);
    BR_DIAG(dia, D_READ_FILE, "Detail: %s [%s]", detail.c_str(), id.c_str());
    diag.addDiagnosis(MAIN, D_READ_FILE, nt::MOTION_CFG_LOAD, "%s", detail.c_str());
    return BR_PERSISTENCE_FAILED;
  } else {
    if (system != nullptr && system->getCfg() != nullptr) {
      // No file means that nothing was configured, so values from before the load must not remain.
      // The result tells the caller that nothing was loaded.
      system->getCfg()->reset();
    }
    r = BR_OK_NO_OBJECTS;
  }
  IExtCfgMgr* ext = system != nullptr ? system->getExtCfgMgr() : nullptr;
  if (ext != nullptr && system != nullptr) {
    // External data is loaded in the reset case too, after the system's own configuration is in
    // place.
    const MotionResult e = ext->loadSys(*system, *dia, param);
    if (failed(e)) {
      return e;
    }
  }
  if (system != nullptr && system->getCfg() != nullptr) {
    // Loading or resetting leaves the system equal to what is stored, so it does not count as
    // changed. This stands after the external load, whose failure returns earlier and keeps the
    // flag.
    system->getCfg()->clearDirtyFlag();
  }
  return r;
}

MotionResult BackupRestoreMgr::load(const std::string& objectName, ObjectType type,
                                    const std::string& objectConfigNodeUri, const std::string& path,
                                    IDiagCollector& diag, bool createIfMissing) {
  setDetail("");
  // A file outside the configuration is the persistence's to refuse when it
  // is read.
  const dl::Variant param = createPersistenceData(path.c_str(), "", "LOAD");
  return executeLoadObj(objectName, type, objectConfigNodeUri, path, "", param, diag, createIfMissing);
}

MotionResult BackupRestoreMgr::load(const dl::Variant& param, const std::string& objectName, ObjectType type,
                                    const std::string& objectConfigNodeUri, IDiagCollector& diag) {
  setDetail("");
  LoadActive active(m_loadActive);
  TRACE_MSG_AT_SRC("%s", "Start to load the Ordix MOTION single object configuration.");
  std::string path;
  std::string id;
  std::string phase;
  const MotionResult r = extractPersistenceData(param, path, id, phase);
  if (failed(r)) {
    return r;
  }
  if (upper(phase) != "LOAD") {
    TRACE_ERR_AT_SRC("Wrong phase for loading motion object configuration [%s]", id.c_str());
    return BR_INVALID_ARGUMENT;
  }
  // The false means that a request for a single object does not create it. Creation is left to
  // executeCfgLoad and to callers of the path-based load that ask for it.
  return executeLoadObj(objectName, type, objectConfigNodeUri, path, id, param, diag, false);
}

MotionResult BackupRestoreMgr::executeLoadObj(const std::string& name, ObjectType type, const std::string& node,
                                              const std::string& base, const std::string& id,
                                              const dl::Variant& param, IDiagCollector& diag, bool createIfMissing) {
  dia::IDia* dia = m_dia.load();
  if (dia == nullptr) {
    TRACE_ERR_AT_SRC("Null-Pointer detected! Abort load operation... [%s]", id.c_str());
    return BR_NULL_POINTER;
  }
  // The node's own configuration is loaded first, because external data belongs to an object that
  // exists and is configured. Failures inside only fill the diagnosis, and it is sent here once
  // for all of them.
  const MotionResult r = loadInternal(name, type, node, base, id, diag, createIfMissing);
  if (failed(r)) {
    BR_SEND(dia);
    return r;
  }
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  IExtCfgMgr* ext = system != nullptr ? system->getExtCfgMgr() : nullptr;
  IObj* obj = m_objectManager->findObject(name.c_str(), type);
  if (obj == nullptr) {
    TRACE_ERR_AT_SRC("Motion object with name: %s does not exist for loading external configuration [%s]", name.c_str(),
                  id.c_str());
    return BR_OK;
  }
  return ext != nullptr ? ext->loadObj(*obj, *dia, param) : BR_OK;
}

MotionResult BackupRestoreMgr::loadInternal(const std::string& name, ObjectType type, const std::string& node,
                                            const std::string& base, const std::string& id, IDiagCollector& diag,
                                            bool createIfMissing) {
  std::string filePath;
  const MotionResult r = prepareLoadSave("load", name, type, node, base, filePath, id);
  if (failed(r)) {
    return r;
  }
  dia::IDia* dia = m_dia.load();
  // The search ignores the type on purpose: an axis X would otherwise stay unseen when a
  // kinematics X is loaded, and the load would try to create a second object with that name.
  IObj* obj = m_objectManager->findObject(name.c_str(), ObjectType::Undefined);
  if (obj != nullptr && obj->getObjectType() != type) {
    BR_DIAG(dia, D_WRONG_TYPE, "Requested load from %s data to %s object [%s]", typeText(type),
            typeText(obj->getObjectType()), id.c_str());
    return BR_WRONG_TYPE;
  }
  if (obj == nullptr && !createIfMissing) {
    BR_DIAG(dia, D_NO_OBJECT, "[%s]", id.c_str());
    return BR_NO_OBJECT;
  }
  if (obj == nullptr) {
    // Starts as a failure, so a missing motion system or a type that is neither axis nor
    // kinematics ends as one without a branch of its own.
    MotionResult created = BR_CREATE_FAILED;
    if (m_motionSys != nullptr && type == ObjectType::Axis) {
      created = m_motionSys->createAxis(name.c_str());
    } else if (m_motionSys != nullptr && type == ObjectType::Kinematics) {
      created = m_motionSys->createKinematic(name.c_str());
    }
    // The create call returns a result and no object, so the object is looked up afterwards. A
    // null pointer covers both a failed creation and an object that cannot be found.
    obj = failed(created) ? nullptr : m_objectManager->findObject(name.c_str(), ObjectType::Undefined);
    if (obj == nullptr) {
      TRACE_ERR_AT_SRC("Could not create motion object with name: %s [%s]", name.c_str(), id.c_str());
      dia->clear();
      return BR_CREATE_FAILED;
    }
  }
  dl::Variant schema;
  const dl::DlResult s = readMetadataByObjectType(type, schema);
  if (static_cast<int32_t>(s) < 0) {
    BR_DIAG(dia, D_SCHEMA, "DlResult: %s [%s]", resultName(s), id.c_str());
    return BR_SCHEMA_FAILED;
  }
  dl::Variant value;
  const dl::DlResult l = m_persistence->PST_loadData(m_persistence->handle, &filePath, &schema, &value);
  if (static_cast<int32_t>(l) < 0) {
    const std::string error = lastError();
    setDetail(error);
    BR_DIAG(dia, D_READ_FILE, "DlResult: %s, Detail: %s [%s]", resultName(l), error.c_str(), id.c_str());
    diag.addDiagnosis(MAIN, D_READ_FILE, node, "%s", error.c_str());
    return BR_PERSISTENCE_FAILED;
  }
  // The object must exist before this write, since its node address contains the object name.
  const dl::DlResult w = m_client->writeSync(node, &value, "");
  if (static_cast<int32_t>(w) < 0) {
    BR_DIAG(dia, D_WRITE_NODE, "DlResult: %s [%s]", resultName(w), id.c_str());
    const std::string detail = " writeSync error : " + filePath;
    setDetail(detail);
    diag.addDiagnosis(MAIN, D_WRITE_NODE, node, "%s", detail.c_str());
    return BR_WRITE_FAILED;
  }
  // The write changed the object, but its values now match the file, so the flag is cleared after
  // the write and not before.
  clearObjectDirty(obj);
  if (IObjAxs* axs = obj->toIObjAxs(); axs != nullptr && axs->getAxsCfg() != nullptr) {
    // A loaded axis starts with independent movement switched off, whatever was set before the
    // load.
    axs->getAxsCfg()->setIndepMoveAllowed(false);
  }
  return BR_OK;
}

MotionResult BackupRestoreMgr::loadMotionCfg(const std::string& path, IDiagCollector& diag) {
  TRACE_MSG_AT_SRC("%s", "Start to load the system configuration.");
  if (m_persistence == nullptr || m_dia.load() == nullptr) {
    TRACE_ERR_AT_SRC("%s", "Null-Pointer detected! Abort load system configuration...");
    return BR_NULL_POINTER;
  }
  setDetail("");
  if (const MotionResult c = confinePath(path, "", &diag); failed(c)) {
    return c;
  }
  const dl::Variant param = createPersistenceData(path.c_str(), "", "LOAD");
  // The path is passed on as it is, possibly empty. getAvailableFiles and the end of
  // executeCfgLoad each turn an empty one into "motion/".
  const MotionResult r = executeCfgLoad(path, "", param, diag);
  TRACE_MSG_AT_SRC("Loading the system configuration finished! ReturnCode 0x%x (%s)", r, failed(r) ? "error" : "success");
  return r;
}

MotionResult BackupRestoreMgr::loadMotionCfg(const dl::Variant& param, IDiagCollector& diag) {
  setDetail("");
  LoadActive active(m_loadActive);
  if (m_persistence == nullptr || m_dia.load() == nullptr) {
    TRACE_ERR_AT_SRC("%s", "Null-Pointer detected! Abort load system configuration...");
    return BR_NULL_POINTER;
  }
  if (!isValidPersistenceParam(param)) {
    return BR_INVALID_ARGUMENT;
  }
  std::string path;
  std::string id;
  std::string phase;
  const MotionResult r = extractPersistenceData(param, path, id, phase);
  if (failed(r)) {
    return r;
  }
  const std::string relative = "motion/";
  std::string folder;
  // The folder is resolved before the phase is looked at, so a path the service refuses fails in
  // whichever phase comes first and not only in the one that loads.
  if (const MotionResult c = requestFolder(param, relative, folder, id, &diag); failed(c)) {
    return c;
  }
  folder = withSlash(folder);
  dia::IDia* dia = m_dia.load();
  dia->clear();
  dia->setCmdSourceInfo(dia::CmdSourceType::FILE, folder.c_str(), 0);
  const std::string p = upper(phase);
  MotionResult result = BR_OK;
  // QUERY asks whether a load would be possible and LOAD carries it out. PREPARE, VALIDATE,
  // ACTIVATE and ABORT are known phases without work here and end with BR_OK; an unknown phase
  // gets BR_OK too, with another trace.
  if (p == "QUERY" || p == "LOAD") {
    result = p == "QUERY" ? queryCfgLoad(folder, id, diag) : executeCfgLoad(folder, id, param, diag);
    if (failed(result)) {
      return result;
    }
  } else if (p != "PREPARE" && p != "VALIDATE" && p != "ACTIVATE" && p != "ABORT") {
    TRACE_MSG_AT_SRC("Loading motion configuration in phase %s. No actual loading executed. [%s]", phase.c_str(),
                  id.c_str());
    return BR_OK;
  }
  TRACE_MSG_AT_SRC("Loading the Ordix MOTION configuration in phase %s finished! [%s]", phase.c_str(), id.c_str());
  return result;
}

MotionResult BackupRestoreMgr::executeCfgLoad(const std::string& base, const std::string& id,
                                              const dl::Variant& param, IDiagCollector& diag) {
  TRACE_MSG_AT_SRC("Start to load the Ordix MOTION configuration. [%s]", id.c_str());
  std::vector<FileInformation> list;
  const MotionResult available = getAvailableFiles(base, id, list);
  // Any browse failure other than a missing folder ends the load before objects are deleted, since
  // an incomplete list would make existing objects look needless.
  if (failed(available) && available != BR_NO_FOLDER) {
    return available;
  }
  TRACE_MSG_AT_SRC("Number of valid configuration files: %d [%s]", static_cast<int>(list.size()), id.c_str());
  // Deleting comes before loading, so objects without a file are gone when new ones are created.
  // An empty list removes every object. A failed deletion ends the load before any file is read.
  const MotionResult deleted = deleteNeedlessObjects(list, id);
  if (failed(deleted)) {
    return deleted;
  }
  MotionResult objects = list.empty() ? BR_OK_NO_OBJECTS : BR_OK;
  for (const auto& entry : list) {
    TRACE_MSG_AT_SRC("Load file: %s [%s]", entry.filePath.c_str(), id.c_str());
    const MotionResult r = executeLoadObj(entry.objectName, entry.objectType, entry.objectConfigNodeUri,
                                          entry.filePath, id, param, diag, true);
    // One bad file does not stop the others: the loop goes on and keeps the last failure. As in
    // executeCfgSave, a failure of the system configuration takes precedence.
    if (failed(r)) {
      objects = r;
    }
  }
  const std::string folder = determineWorkPath(base, "", ObjectType::Undefined);
  const MotionResult system = executeLoadSys(folder + m_systemFileName, id, param, diag);
  return failed(system) ? system : objects;
}

MotionResult BackupRestoreMgr::deleteNeedlessObjects(const std::vector<FileInformation>& list, const std::string& id) {
  std::vector<std::string> existing;
  m_objectManager->getMotionObjectNames(existing, ObjectType::Undefined);
  std::sort(existing.begin(), existing.end());
  std::vector<std::string> named;
  for (const auto& entry : list) {
    named.push_back(entry.objectName);
  }
  std::sort(named.begin(), named.end());
  std::vector<std::string> needless;
  // set_difference needs both ranges sorted the same way. With the objects A, B and C and files
  // for A and C, B is needless. Only names are compared: an object of the other type with a
  // matching name stays and is refused later by loadInternal.
  std::set_difference(existing.begin(), existing.end(), named.begin(), named.end(), std::back_inserter(needless));
  bool anyFailed = false;
  for (const auto& name : needless) {
    IObj* obj = m_objectManager->findObject(name.c_str(), ObjectType::Undefined);
    if (obj == nullptr) {
      continue;  // gone meanwhile
    }
    // The start value has bit 31 set, so an object that neither branch handles counts as not
    // deleted.
    MotionResult r = 0xF010000D;
    if (m_motionSys != nullptr && obj->getObjectType() == ObjectType::Axis) {
      r = m_motionSys->deleteAxis(name.c_str());
    } else if (m_motionSys != nullptr && obj->getObjectType() == ObjectType::Kinematics) {
      r = m_motionSys->deleteKinematic(name.c_str());
    }
    if (failed(r)) {
      TRACE_ERR_AT_SRC("Could not delete motion object with name: %s [%s]", name.c_str(), id.c_str());
      // The remaining objects are still tried, so one that cannot be deleted does not keep the
      // others; the failure is reported at the end.
      anyFailed = true;
    }
  }
  return anyFailed ? BR_DELETE_FAILED : BR_OK;
}

bool BackupRestoreMgr::newOrDeletedObjectsAvailable(const std::vector<FileInformation>& list) {
  std::vector<std::string> existing;
  m_objectManager->getMotionObjectNames(existing, ObjectType::Undefined);
  std::vector<std::string> named;
  for (const auto& entry : list) {
    named.push_back(entry.objectName);
  }
  std::sort(existing.begin(), existing.end());
  std::sort(named.begin(), named.end());
  // A name listed both as an axis and as a kinematics appears twice in the files but once among
  // the objects. Without unique, the lists {A, A} and {A} would look like a new object.
  named.erase(std::unique(named.begin(), named.end()), named.end());
  return existing != named;
}

MotionResult BackupRestoreMgr::queryCfgLoad(const std::string& folder, const std::string& id, IDiagCollector& diag) {
  const char* state = m_motionSys != nullptr ? m_motionSys->getMotionState() : nullptr;
  // A missing state text becomes "", which matches neither state below, so the strict checks for a
  // running system apply.
  const std::string name = state != nullptr ? state : "";
  // In this state objects may be created, deleted and changed freely, so no file needs to be read.
  // While booting the answer is "not now", whatever the files hold.
  if (name == "Configuration") {
    return BR_OK;
  }
  if (name == "Booting") {
    return BR_NOT_NOW;
  }
  std::vector<FileInformation> list;
  const MotionResult available = getAvailableFiles(folder, id, list);
  // The names are compared first because that needs no file content. Only when they match is each
  // file loaded and compared with its object.
  if (newOrDeletedObjectsAvailable(list)) {
    diag.addDiagnosis(MAIN_QUERY, D_RUNNING, nt::MOTION_CFG_LOAD, "%s",
                      "Cannot create/delete motion object for loading configuration in Running State.");
    return BR_RUNNING_STATE;
  }
  if (!checkChangedData(id, list, diag)) {
    diag.addDiagnosis(MAIN_QUERY, D_RUNNING, nt::MOTION_CFG_LOAD, "%s",
                      "Cannot modify motion object for loading configuration in Running State.");
    return BR_RUNNING_STATE;
  }
  return available;
}

bool BackupRestoreMgr::checkChangedData(const std::string& id, const std::vector<FileInformation>& list,
                                        IDiagCollector& diag) {
  // Stops at the first object that cannot be checked or has changed, so the collector names that
  // one object. An empty list has nothing that could have changed and gives true.
  for (const auto& entry : list) {
    dl::Variant schema;
    const dl::DlResult s = readMetadataByObjectType(entry.objectType, schema);
    if (static_cast<int32_t>(s) < 0) {
      diag.addDiagnosis(MAIN, D_SCHEMA, entry.objectConfigNodeUri, "DlResult: %s [%s]", resultName(s), id.c_str());
      return false;
    }
    dl::Variant value;
    // The file is loaded into a Variant and is not written to a node, so this check leaves the
    // objects as they are.
    const dl::DlResult l = m_persistence->PST_loadData(m_persistence->handle, &entry.filePath, &schema, &value);
    if (static_cast<int32_t>(l) < 0) {
      const std::string error = lastError();
      setDetail(error);
      diag.addDiagnosis(MAIN, D_READ_FILE, entry.objectConfigNodeUri, "%s", error.c_str());
      return false;
    }
    const bool unchanged = entry.objectType == ObjectType::Axis ? checkAxisData(entry, schema, value, id)
                                                                : checkKinData(entry, schema, value, id);
    if (!unchanged) {
      diag.addDiagnosis(MAIN, D_CHECK_OBJECT, entry.objectConfigNodeUri, "Object name: %s", entry.objectName.c_str());
      return false;
    }
  }
  return true;
}

bool BackupRestoreMgr::checkAxisData(const FileInformation& entry, const dl::Variant& schemaValue,
                                     const dl::Variant& fileValue, const std::string& id) {
  dl::Variant current;
  // Read through the node, so the current values come in the same table format as the file and can
  // be checked against the same schema.
  const dl::DlResult r = m_client->readSync(entry.objectConfigNodeUri, &current, "");
  if (static_cast<int32_t>(r) < 0) {
    dia::IDia* dia = m_dia.load();
    BR_DIAG(dia, D_READ_NODE, "DlResult: %s [%s]", resultName(r), id.c_str());
    return false;
  }
  const reflection::Schema* schema = nullptr;
  const flatbuffers::Table* now = verifiedRoot(schemaValue, current, schema);
  if (now == nullptr) {
    TRACE_ERR_AT_SRC("wrong config flatbuffer provided... [%s]", id.c_str());
    return false;
  }
  // Both tables have passed the same schema before fields are read by reflection. The call sets
  // schema again, and from here on it is not null.
  const flatbuffers::Table* file = verifiedRoot(schemaValue, fileValue, schema);
  if (file == nullptr) {
    TRACE_ERR_AT_SRC("wrong config flatbuffer provided... [%s]", id.c_str());
    return false;
  }
  const reflection::Object& root = *schema->root_table();
  // Fields are addressed by their ids in the schema: 4 in the root is the properties table, and 0
  // in that table is the axis type. Renaming a field keeps this working; giving it another id does
  // not.
  const reflection::Field* properties = fieldById(root, 4);
  const reflection::Object* propertiesTable = properties != nullptr ? tableOf(*schema, *properties) : nullptr;
  if (propertiesTable == nullptr) {
    return false;
  }
  // The two sides are not treated alike. Properties missing from the current values count as a
  // change, while a file without them says nothing about the type and the comparison is skipped.
  const flatbuffers::Table* nowProps = flatbuffers::GetFieldT(*now, *properties);
  if (nowProps == nullptr) {
    return false;
  }
  if (const flatbuffers::Table* fileProps = flatbuffers::GetFieldT(*file, *properties); fileProps != nullptr) {
    // An axis type missing on one side counts as a change.
    const reflection::Field* typeField = fieldById(*propertiesTable, 0);
    const flatbuffers::String* a = stringField(*nowProps, typeField);
    const flatbuffers::String* b = stringField(*fileProps, typeField);
    if (a == nullptr || b == nullptr || a->str() != b->str()) {
      return false;
    }
  }
  const reflection::Field* profile = fieldById(root, 1);
  const flatbuffers::String* nowProfile = stringField(*now, profile);
  if (nowProfile == nullptr) {
    return false;
  }
  const flatbuffers::String* fileProfile = stringField(*file, profile);
  // A file without a profile asks for no change; one that names a profile must name the current
  // one. The result true means that the running axis can stay as it is.
  return fileProfile == nullptr || fileProfile->str() == nowProfile->str();
}

bool BackupRestoreMgr::checkKinData(const FileInformation& entry, const dl::Variant& schemaValue,
                                    const dl::Variant& fileValue, const std::string& id) {
  dl::Variant current;
  const dl::DlResult r = m_client->readSync(entry.objectConfigNodeUri, &current, "");
  if (static_cast<int32_t>(r) < 0) {
    dia::IDia* dia = m_dia.load();
    BR_DIAG(dia, D_READ_NODE, "DlResult: %s [%s]", resultName(r), id.c_str());
    return false;
  }
  const reflection::Schema* schema = nullptr;
  const flatbuffers::Table* file = verifiedRoot(schemaValue, fileValue, schema);
  // The file comes first and the current value second, so schema ends up set by the last call. The
  // test returns before schema is used if either fails.
  if (verifiedRoot(schemaValue, current, schema) == nullptr || file == nullptr) {
    TRACE_ERR_AT_SRC("wrong config flatbuffer provided... [%s]", id.c_str());
    return false;
  }
  // Field 3 of the root is the table of sets. If the schema has no such table or the file leaves
  // it out, there is nothing to load that a running kinematics would refuse.
  const reflection::Field* sets = fieldById(*schema->root_table(), 3);
  const reflection::Object* setsTable = sets != nullptr ? tableOf(*schema, *sets) : nullptr;
  if (setsTable == nullptr) {
    return true;
  }
  const flatbuffers::Table* all = flatbuffers::GetFieldT(*file, *sets);
  if (all == nullptr) {
    return true;
  }
  // A sets table without its list holds no set.
  const reflection::Field* list = fieldById(*setsTable, 0);
  if (list == nullptr || list->type()->base_type() != reflection::Vector) {
    return true;
  }
  const auto* vector = flatbuffers::GetFieldAnyV(*all, *list);
  // Any set in the file counts as a change, even one equal to the current value: an empty list
  // gives true, a list with one set gives false. The current value is only checked for its format
  // and is not compared.
  return vector == nullptr || vector->size() == 0;
}

}  // namespace motion::core::cfg

namespace motion::core::provider_new {

// The nothrow form returns null when memory runs out, so the caller has to test the pointer. The
// caller also owns the object.
IProviderMgr* ProviderFactory::createProviderMgr() { return new (std::nothrow) ProviderMgr(); }

IBackupRestoreMgr* ProviderFactory::createBackupRestoreMgr(IMotionSys* motionSys,
                                                           obj_manager::IObjectManager* objectManager,
                                                           comm::datalayer::IClient* client,
                                                           const PersistenceHelperItf* persistence) {
  // The new manager takes over the client and deletes it in its destructor, so the caller must not
  // delete it as well. If the allocation fails, null is returned and the client remains with the
  // caller.
  return new (std::nothrow) cfg::BackupRestoreMgr(motionSys, objectManager, client, persistence);
}

}  // namespace motion::core::provider_new
