// PLC persistence: phases of a configuration load and the save.
#include "plc/persistence/plc_persistence.h"

#include <ini.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comm/datalayer/persistence_helper_itf.h"
#include "persistence_param_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"

namespace plc::persistence {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using plc::cmp::datalayer::CmpDataLayer;
using plc::system::rtsResultToString;
using namespace plc::system;

// Starts as null and is filled by the first getInstance call. It is atomic because several threads
// may make that first call at once.
std::atomic<PlcPersistence*> PlcPersistence::m_instance{nullptr};

namespace {

// ROOT and PLATFORM together form the storage directory, plc/run/linux-gcc-aarch64, relative to
// the configuration storage. Save and load both build their paths from these constants. Changing
// one means that configurations saved earlier are no longer found and are then loaded as empty.
constexpr const char* ROOT = "plc/run";
constexpr const char* PLATFORM = "linux-gcc-aarch64";
constexpr const char* MISC = "misc";
// Used on both sides of the copy: below the storage directory and below the PLC working directory.
// Renaming it moves both places at once.
constexpr const char* DATA = "data";
constexpr const char* CFG_FILE = "plc_sysint.cfg";
constexpr const char* USER_DB = ".UserMgmtRightsDB.csv";
// Codes of the query answer, given when at least one application is not stopped. They are the only
// codes set before sendResponse; other failures carry just a text and get REPLY_MAIN_CODE there.
constexpr uint32_t QUERY_MAIN_CODE = 0x080F0E00u;
constexpr uint32_t QUERY_DETAILED_CODE = 0x0C280100u;
constexpr uint32_t REPLY_MAIN_CODE = 0x0A0F0020u;
// Written to the diagnosis log when the load changes the retain memory size. It does not appear in
// the reply, because that load still ends with success and an empty diagnosis.
constexpr uint32_t NVRAM_MAIN_CODE = 0x0A0F0060u;
constexpr uint32_t NVRAM_DETAILED_CODE = 0x0C280160u;
// Retain memory size when the configuration names none.
constexpr uint32_t DEFAULT_NVRAM_SIZE = 65536;

// Returns a pointer into the bytes of the given variant, or null when they are not a valid
// PersistenceParam. The caller owns nothing and must keep the variant alive while it uses the
// result.
const comm::datalayer::PersistenceParam* verifiedParam(const Variant& value) {
  const auto* bytes = static_cast<const uint8_t*>(value.getData());
  const size_t size = value.getSize();
  if (bytes == nullptr || size <= 11) return nullptr;
  int32_t root = 0;
  // The buffer may start at any address, so the root offset is copied out instead of being read
  // through a cast pointer. An offset outside the buffer is refused before the verifier runs: with
  // 40 bytes, 39 goes on to the verifier while 40, 0 and negative values end here.
  std::memcpy(&root, bytes, sizeof root);
  if (root <= 0 || static_cast<size_t>(root) >= size) return nullptr;
  flatbuffers::Verifier verifier(bytes, size);
  if (!comm::datalayer::VerifyPersistenceParamBuffer(verifier)) return nullptr;
  return comm::datalayer::GetPersistenceParam(bytes);
}

// Sections and keys of an ini file, both matched without regard to case.
struct IniContent {
  // Section names and keys are stored in lower case by iniHandler, and get lowers its arguments in
  // the same way. Code that fills or reads the map directly has to do so too, or entries are
  // missed.
  std::map<std::string, std::map<std::string, std::string>> sections;
  static std::string lower(const char* text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  // A missing section, a missing key and an empty value all give an empty string. The callers rely
  // on this and treat the three cases alike, as "not configured".
  std::string get(const char* section, const std::string& key) const {
    const auto s = sections.find(lower(section));
    if (s == sections.end()) return {};
    const auto k = s->second.find(lower(key.c_str()));
    return k == s->second.end() ? std::string() : k->second;
  }
};

int iniHandler(void* user, const char* section, const char* name, const char* value) {
  auto* content = static_cast<IniContent*>(user);
  // The assignment creates a missing section or key and overwrites an existing one, so of
  // duplicate keys the last in the file wins.
  content->sections[IniContent::lower(section)][IniContent::lower(name)] = value;
  // The ini parser takes a nonzero return as success; zero would mark the line as an error and
  // make ini_parse fail.
  return 1;
}

// An integer in decimal, hexadecimal after 0x or octal after a leading 0;
// anything that does not begin with a number, or leaves 32 bits, is none.
bool parseSize(const std::string& text, uint32_t& size) {
  // Asking for a digit first also refuses leading blanks and signs. strtoull by itself would
  // accept "-1" and turn it into a huge unsigned number.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  // strtoull sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix decide: "65536", "0x10000" and "0200000" all give 65536. Parsing stops
  // at the first character that does not fit and the rest is ignored, so "128k" gives 128. The
  // output is written only on success, so the caller's value survives a failure.
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || value > UINT32_MAX) return false;
  size = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

PlcPersistence::PlcPersistenceGuard::~PlcPersistenceGuard() {
  // Runs when the static guard in getInstance is destroyed at program end. The exchange takes the
  // pointer out in one step, so the object is deleted once; deleting null is allowed.
  delete PlcPersistence::m_instance.exchange(nullptr);
}

PlcPersistence* PlcPersistence::getInstance() {
  static PlcPersistenceGuard guard;
  PlcPersistence* instance = m_instance.load();
  if (instance == nullptr) {
    auto* created = new PlcPersistence();
    // When two threads create an object at the same time, only one exchange finds null. In the
    // other thread the failed exchange writes the winner's pointer into the local variable, so
    // that thread deletes its own object and returns the shared one.
    if (m_instance.compare_exchange_strong(instance, created)) {
      instance = created;
    } else {
      delete created;
    }
  }
  return instance;
}

std::string PlcPersistence::lastErrorText(const PersistenceHelperItf* helper) const {
  PersistenceDetailDiag detail;
  // Without a helper, or without its error function, the text stays as the default-constructed
  // diagnosis has it, so callers may pass a null helper.
  if (helper != nullptr && helper->PST_getLastError != nullptr) helper->PST_getLastError(helper->handle, &detail);
  return detail.detail;
}

// Tells two kinds of refusal apart. INVALID means the request cannot be read, and the callers
// answer it with PLC_E_INVALID_ARGUMENTS. UNKNOWN means it is well formed but names a phase not in
// the table. Any other result guarantees that phase, id and path are present, which the callers
// rely on when they read these fields without a check.
PlcPersistencePhase PlcPersistence::getPersistencePhase(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS) return PLC_PERSISTENCE_PHASE_INVALID;
  const comm::datalayer::PersistenceParam* param = verifiedParam(value);
  if (param == nullptr) {
    PLC_NODES_TRACE_WARNING("Wrong data type");
    return PLC_PERSISTENCE_PHASE_INVALID;
  }
  // A request without its phase, id or path is no request of ours.
  if (param->phase() == nullptr || param->id() == nullptr || param->configurationPath() == nullptr)
    return PLC_PERSISTENCE_PHASE_INVALID;
  const std::string phase = param->phase()->str();
  static const std::pair<const char*, PlcPersistencePhase> phases[] = {
      {"save", PLC_PERSISTENCE_PHASE_SAVE},         {"query", PLC_PERSISTENCE_PHASE_QUERY},
      {"prepare", PLC_PERSISTENCE_PHASE_PREPARE},   {"load", PLC_PERSISTENCE_PHASE_LOAD},
      {"validate", PLC_PERSISTENCE_PHASE_VALIDATE}, {"activate", PLC_PERSISTENCE_PHASE_ACTIVATE},
      {"abort", PLC_PERSISTENCE_PHASE_ABORT}};
  // The comparison is exact and minds the case, so "load" matches while "Load" ends as UNKNOWN.
  for (const auto& [text, number] : phases)
    if (phase == text) return number;
  return PLC_PERSISTENCE_PHASE_UNKNOWN;
}

void PlcPersistence::loadConfiguration(const Variant* value, const ResultCallback& callback) {
  DiagnosisT diagnosis;
  if (value == nullptr) {
    diagnosis.dynamicDescription = "Invalid parameter";
    return sendResponse(PLC_E_INVALID_ARGUMENTS, diagnosis, "", callback);
  }
  // The copy is kept for the whole call, because the param pointer taken below and the request
  // handed to the phase methods refer to its data.
  const Variant request = *value;
  const PlcPersistencePhase phase = getPersistencePhase(request);
  if (phase == PLC_PERSISTENCE_PHASE_INVALID) {
    diagnosis.dynamicDescription = "Invalid parameter";
    return sendResponse(PLC_E_INVALID_ARGUMENTS, diagnosis, "", callback);
  }
  // The buffer needs no second verification: getPersistencePhase has already checked this same
  // request and its three strings.
  const auto* param = comm::datalayer::GetPersistenceParam(request.getData());
  const std::string phaseText = param->phase()->str();
  const std::string id = param->id()->str();
  PLC_NODES_TRACE_MESSAGE("phase = '%s', id = '%s', path = '%s'", phaseText.c_str(), id.c_str(),
                          param->configurationPath()->c_str());
  Status status = PLC_S_OK;
  // The status starts as PLC_S_OK, and a phase without a case, "save" among them, is only traced.
  // It is answered with success and without a diagnosis.
  switch (phase) {
    case PLC_PERSISTENCE_PHASE_QUERY: status = loadCfgPhaseQuery(request, diagnosis); break;
    case PLC_PERSISTENCE_PHASE_PREPARE: status = loadCfgPhasePrepare(request, diagnosis); break;
    case PLC_PERSISTENCE_PHASE_LOAD: status = loadCfgPhaseLoad(request, diagnosis); break;
    case PLC_PERSISTENCE_PHASE_VALIDATE: status = loadCfgPhaseValidate(request, diagnosis); break;
    case PLC_PERSISTENCE_PHASE_ACTIVATE: status = loadCfgPhaseActivate(request, diagnosis); break;
    case PLC_PERSISTENCE_PHASE_ABORT: status = loadCfgPhaseAbort(request, diagnosis); break;
    default: PLC_NODES_TRACE_WARNING("Unsupported persistence phase '%s'", phaseText.c_str()); break;
  }
  sendResponse(status, diagnosis, id, callback);
}

void PlcPersistence::saveConfiguration(const Variant* value, const ResultCallback& callback) {
  DiagnosisT diagnosis;
  if (value == nullptr) {
    diagnosis.dynamicDescription = "Invalid parameter";
    return sendResponse(PLC_E_INVALID_ARGUMENTS, diagnosis, "", callback);
  }
  const Variant request = *value;
  const PlcPersistencePhase phase = getPersistencePhase(request);
  if (phase == PLC_PERSISTENCE_PHASE_INVALID) {
    diagnosis.dynamicDescription = "Invalid parameter";
    return sendResponse(PLC_E_INVALID_ARGUMENTS, diagnosis, "", callback);
  }
  const auto* param = comm::datalayer::GetPersistenceParam(request.getData());
  const std::string phaseText = param->phase()->str();
  const std::string id = param->id()->str();
  PLC_NODES_TRACE_MESSAGE("phase = '%s', id = '%s', path = '%s'", phaseText.c_str(), id.c_str(),
                          param->configurationPath()->c_str());
  Status status = PLC_S_OK;
  // Save is the only phase handled here. The load phases go through loadConfiguration, although
  // both entry points accept the same request type and recognise the same phase names.
  if (phase == PLC_PERSISTENCE_PHASE_SAVE) {
    status = saveCfgPhaseSave(request, diagnosis);
  } else {
    PLC_NODES_TRACE_WARNING("Unsupported persistence phase '%s'", phaseText.c_str());
  }
  sendResponse(status, diagnosis, id, callback);
}

PlcPersistence::Status PlcPersistence::isPlcInRun(bool& inRun) {
  inRun = false;
  auto& cmp = CmpDataLayer::instance();
  std::vector<std::string> names;
  if (cmp.getNamesOfApplications(names) != 0) return PLC_E_SUBSYSTEM;
  for (const std::string& name : names) {
    plc::cmp::datalayer::AppState state = 0;
    if (cmp.getStateOfApplication(name, state) != 0) return PLC_E_SUBSYSTEM;
    // Any state other than stop counts as running. The loop does not end at the first hit, so a
    // state that cannot be read further down the list still turns the result into PLC_E_SUBSYSTEM.
    // With no applications the answer is "not running".
    if (state != plc::cmp::datalayer::APP_STATE_STOP) inRun = true;
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::loadCfgPhaseQuery(const Variant&, DiagnosisT& diagnosis) {
  bool inRun = false;
  // A failure here passes on without a diagnosis, so the caller gets the bare status. Only the "in
  // run" case below fills the codes.
  if (const Status status = isPlcInRun(inRun); status != PLC_S_OK) return status;
  if (!inRun) return PLC_S_OK;
  diagnosis.mainDiagnosisCode = QUERY_MAIN_CODE;
  diagnosis.detailedDiagnosisCode = QUERY_DETAILED_CODE;
  return PLC_E_ALREADY_EXISTS;
}

// The load phase does the whole work in one go, so this phase and the three below change nothing
// and just confirm.
PlcPersistence::Status PlcPersistence::loadCfgPhasePrepare(const Variant&, DiagnosisT&) { return PLC_S_OK; }
PlcPersistence::Status PlcPersistence::loadCfgPhaseValidate(const Variant&, DiagnosisT&) { return PLC_S_OK; }
PlcPersistence::Status PlcPersistence::loadCfgPhaseActivate(const Variant&, DiagnosisT&) { return PLC_S_OK; }
PlcPersistence::Status PlcPersistence::loadCfgPhaseAbort(const Variant&, DiagnosisT&) { return PLC_S_OK; }

PlcPersistence::Status PlcPersistence::saveCfgPhaseSave(const Variant&, DiagnosisT& diagnosis) {
  // The atomic pointer is loaded once, so the null check and the later calls use the same helper
  // even if the member is replaced meanwhile.
  const PersistenceHelperItf* helper = m_persistenceHelper.load();
  if (helper == nullptr) {
    diagnosis.dynamicDescription = "Interface of persistence helper is not available";
    PLC_NODES_TRACE_ERROR("Interface of persistence helper is not available.");
    return PLC_E_ERROR;
  }
  auto& cmp = CmpDataLayer::instance();
  if (const uint32_t r = cmp.getPlcWorkingDirectory(m_plcWorkingDirectory); r != 0) {
    diagnosis.dynamicDescription = "Failed to discover plc working directory";
    PLC_NODES_TRACE_ERROR("Failed to discover plc working directory '%s' ('%s')", m_plcWorkingDirectory.c_str(),
                          rtsResultToString(r));
    return PLC_E_ERROR;
  }
  if (const uint32_t r = cmp.getPlcDeviceDirectory(m_plcDeviceDirectory); r != 0) {
    diagnosis.dynamicDescription = "Failed to discover plc device directory";
    PLC_NODES_TRACE_ERROR("Failed to discover plc device directory '%s' ('%s')", m_plcDeviceDirectory.c_str(),
                          rtsResultToString(r));
    return PLC_E_ERROR;
  }
  m_plcDeviceCfgFile = m_plcDeviceDirectory + "/" + MISC + "/" + CFG_FILE;
  // The device file is on this side of the copy: the helper's existence
  // query only sees the configuration storage, so the file is asked here.
  struct stat info {};
  // stat follows links, so a link to a regular file is accepted, while a directory or a missing
  // file is refused before the helper is asked to copy.
  if (::stat(m_plcDeviceCfgFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    diagnosis.dynamicDescription = "Failed to discover plc device cfg file";
    PLC_NODES_TRACE_ERROR("Failed to discover plc device cfg file '%s'", m_plcDeviceCfgFile.c_str());
    return PLC_E_ERROR;
  }
  // Must stay the path that getPathCfgFileInStorage builds for the load:
  // plc/run/linux-gcc-aarch64/misc/plc_sysint.cfg.
  const std::string destination = std::string(ROOT) + "/" + PLATFORM + "/" + MISC + "/" + CFG_FILE;
  if (helper->PST_saveFile == nullptr ||
      helper->PST_saveFile(helper->handle, &destination, &m_plcDeviceCfgFile) != 0) {
    diagnosis.dynamicDescription = "Failed to save plc device cfg file";
    PLC_NODES_TRACE_ERROR("Failed to save plc device cfg file '%s'", m_plcDeviceCfgFile.c_str());
    return PLC_E_ERROR;
  }
  // Runs after the device file has been stored. If it fails, the save is reported as failed
  // although the file is already in the storage.
  if (const Status status = saveRetainDataOfApplications(); status != PLC_S_OK) {
    diagnosis.dynamicDescription = "Failed to save retain data of applications";
    return status;
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::saveRetainDataOfApplications() {
  PLC_NODES_TRACE_MESSAGE("Save retain memory");
  if (const uint32_t r = CmpDataLayer::instance().saveRetainMemory(); r != 0) {
    PLC_NODES_TRACE_ERROR("Failed to save retain memory of plc ('%s')", rtsResultToString(r));
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

void PlcPersistence::sendResponse(Status status, DiagnosisT& diagnosis, const std::string& id,
                                  const ResultCallback& callback) {
  const DlResult result = plc::cmp::datalayer::convertPlcStatusDlResult(status);
  if (!callback) return;
  // With neither a code nor a text the callback gets a null diagnosis, for a success as well as
  // for a bare error status.
  if (diagnosis.mainDiagnosisCode == 0 && diagnosis.dynamicDescription.empty()) {
    callback(result, nullptr);
    return;
  }
  // A text without a code gets the general reply code, while codes set by the query phase are
  // kept.
  if (diagnosis.mainDiagnosisCode == 0) {
    diagnosis.mainDiagnosisCode = REPLY_MAIN_CODE;
    diagnosis.detailedDiagnosisCode = 0;
  }
  // Ties the text to its request: with id "42" the text becomes "Failed to reset applications
  // [42]". The query answer has codes but no text of its own, so there the description is just "
  // [42]".
  if (!id.empty()) diagnosis.dynamicDescription += " [" + id + "]";
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::Diagnosis::Pack(builder, &diagnosis));
  Variant reply;
  // The variant only refers to the builder's memory, so the builder must live until the callback
  // has returned. A receiver that needs the diagnosis later has to copy it.
  reply.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(result, &reply);
}

// ---- Load phase ----

PlcPersistence::Status PlcPersistence::getStoragePathPlc(std::string& path) const {
  path = std::string(ROOT) + "/" + PLATFORM;
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::loadCfgPhaseLoad(const Variant& request, DiagnosisT& diagnosis) {
  const PersistenceHelperItf* helper = m_persistenceHelper.load();
  if (helper == nullptr) {
    diagnosis.dynamicDescription = "Interface of persistence helper is not available";
    PLC_NODES_TRACE_ERROR("Interface of persistence helper is not available.");
    return PLC_E_ERROR;
  }
  auto& cmp = CmpDataLayer::instance();
  // Has to come before the storage check, since loadEmptyConfiguration, loadApplications and the
  // copy list all build their paths from this member.
  if (const uint32_t r = cmp.getPlcWorkingDirectory(m_plcWorkingDirectory); r != 0) {
    diagnosis.dynamicDescription = "Failed to discover plc working directory";
    PLC_NODES_TRACE_ERROR("Failed to discover plc working directory '%s' ('%s')", m_plcWorkingDirectory.c_str(),
                          rtsResultToString(r));
    return PLC_E_ERROR;
  }
  std::string storage;
  getStoragePathPlc(storage);
  // A storage without the PLC directory is not an error: it means a configuration without PLC
  // content, so the applications are reset and the user rights file is removed.
  if (helper->PST_directoryExists2 == nullptr || !helper->PST_directoryExists2(helper->handle, &request, &storage))
    return loadEmptyConfiguration(diagnosis);
  std::string cfgFile;
  if (getPathCfgFileInStorage(request, storage, cfgFile, diagnosis) != PLC_S_OK) return PLC_E_SUBSYSTEM;
  std::vector<std::string> applications;
  uint32_t nvramSize = DEFAULT_NVRAM_SIZE;
  // Finding and parsing the file comes before the reset, so a missing or unreadable configuration
  // file leaves the present applications as they are. From the reset on, a failure does not bring
  // them back.
  if (const Status status = parseCfgFileInStorage(cfgFile, applications, nvramSize); status != PLC_S_OK) {
    diagnosis.dynamicDescription = "Failed to parse plc configuration file";
    return status;
  }
  if (const Status status = resetApplications(); status != PLC_S_OK) {
    diagnosis.dynamicDescription = "Failed to reset applications";
    return status;
  }
  uint32_t actualSize = 0;
  if (cmp.getConfiguredNvramSize(actualSize) != 0) {
    diagnosis.dynamicDescription = "Failed to get actual size of retain memory";
    return PLC_E_NOT_INITIALIZED;
  }
  FileCopyList files;
  if (generateAppFileCopyList(m_plcWorkingDirectory, request, storage, applications, files, diagnosis) != PLC_S_OK)
    return PLC_E_SUBSYSTEM;
  // The files have to be in the working directory before loadApplications runs, because it loads
  // from there. The other branch needs them too, as it registers the same applications for the
  // reboot.
  if (copyAppFiles(files, request, diagnosis) != PLC_S_OK) return PLC_E_SUBSYSTEM;
  if (applications.empty()) {
    PLC_NODES_TRACE_MESSAGE("No application to load");
    return PLC_S_OK;
  }
  // With an unchanged retain size everything is loaded at once. With 65536 bytes configured now
  // and 131072 in the file, the code below instead stores the new size, logs both numbers and
  // registers the applications for the reboot.
  if (nvramSize == actualSize) {
    if (const Status status = loadApplications(applications); status != PLC_S_OK) {
      diagnosis.dynamicDescription = "Failed to load applications (Details see Diagnostics-Logbook and Plc-Logger)";
      return status;
    }
    if (const Status status = restoreRetainDataOfApplications(); status != PLC_S_OK) {
      diagnosis.dynamicDescription = "Failed to restore retain data of applications";
      return status;
    }
    if (const Status status = restoreMultiCoreSettings(request); status != PLC_S_OK) {
      diagnosis.dynamicDescription = "Failed to restore multicore settings";
      return status;
    }
    return PLC_S_OK;
  }
  if (const Status status = setConfiguredNvramSize(nvramSize); status != PLC_S_OK) {
    diagnosis.dynamicDescription = "Failed to set configured size of NVRAM";
    return status;
  }
  plc::cmp::datalayer::g_diagnosis.logDiagnosis(NVRAM_MAIN_CODE, NVRAM_DETAILED_CODE, __FILE_NAME__, __func__,
                                                __LINE__,
                                                "Retain memory: actual size = %u Bytes, size in configuration = %u Bytes",
                                                actualSize, nvramSize);
  cmp.registerAppsForReboot(applications);
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::getPathCfgFileInStorage(const Variant& request, const std::string& storagePath,
                                                              std::string& absolutePath, DiagnosisT& diagnosis) {
  // Cleared first, so the caller never sees an old path after a failure.
  absolutePath.clear();
  const PersistenceHelperItf* helper = m_persistenceHelper.load();
  const std::string relative = storagePath + "/" + MISC + "/" + CFG_FILE;
  if (helper == nullptr || helper->PST_fileExists2 == nullptr ||
      !helper->PST_fileExists2(helper->handle, &request, &relative)) {
    // An existence query records no error of its own: the answer names
    // the file, not what an earlier call left as the last error.
    diagnosis.dynamicDescription = "Failed to discover plc configuration file '" + relative + "'";
    PLC_NODES_TRACE_WARNING("Failed to discover plc configuration file '%s'", relative.c_str());
    return PLC_E_SUBSYSTEM;
  }
  std::string absolute;
  // A helper without this function is treated like a failed call, so both cases share the error
  // branch below.
  const DLR_RESULT r = helper->PST_getAbsolutePath != nullptr
                           ? helper->PST_getAbsolutePath(helper->handle, &request, &relative, &absolute)
                           : static_cast<DLR_RESULT>(comm::datalayer::DL_INVALID_HANDLE);
  if (r != 0) {
    diagnosis.dynamicDescription = lastErrorText(helper);
    PLC_NODES_TRACE_WARNING("Failed to get storage root path ('%d')", static_cast<int>(r));
    return PLC_E_SUBSYSTEM;
  }
  absolutePath = absolute;
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::parseCfgFileInStorage(const std::string& absolutePath,
                                                            std::vector<std::string>& applications,
                                                            uint32_t& nvramSize) {
  applications.clear();
  IniContent content;
  // ini_parse returns 0 on success, a negative number when the file cannot be opened, and
  // otherwise the number of the first bad line, which makes the traced value useful.
  if (const int r = ini_parse(absolutePath.c_str(), &iniHandler, &content); r != 0) {
    PLC_NODES_TRACE_ERROR("Error on parsing plc configuration file of storage path ('%d')", r);
    return PLC_E_SUBSYSTEM;
  }
  const std::string single = content.get("CmpApp", "Application");
  // A single "Application" entry wins, and the numbered entries are then not read at all.
  if (!single.empty()) {
    PLC_NODES_TRACE_MESSAGE("Single application file '%s' available", single.c_str());
    applications.push_back(single);
  } else {
    uint32_t maximum = 0;
    if (const uint32_t r = CmpDataLayer::instance().getMaximumNumberOfApplications(maximum); r != 0) {
      PLC_NODES_TRACE_WARNING("Failed to get maximum number of applications ('%s')", rtsResultToString(r));
      return PLC_E_SUBSYSTEM;
    }
    for (uint32_t i = 1; i <= maximum; ++i) {
      const std::string name = content.get("CmpApp", "Application." + std::to_string(i));
      // Numbering starts at 1 and must have no gap: with Application.1 and Application.3 only the
      // first is taken. Entries above the runtime's maximum are ignored without an error.
      if (name.empty()) break;
      PLC_NODES_TRACE_MESSAGE("Multi application file %d '%s' available", static_cast<int>(i), name.c_str());
      applications.push_back(name);
    }
  }
  // Names become file names in the working directory.
  for (const std::string& name : applications) {
    // One refused name fails the whole parse and empties the list, so no part of it can reach the
    // path building or the copy.
    if (!plc::cmp::datalayer::isPlainApplicationName(name)) {
      applications.clear();
      return PLC_E_SUBSYSTEM;
    }
  }
  nvramSize = DEFAULT_NVRAM_SIZE;
  const std::string size = content.get("sys_od_retain_mgr", "PLC.NVRAM.Size");
  // A size that is missing or cannot be parsed is not an error; the load goes on with 65536 bytes.
  if (!size.empty() && !parseSize(size, nvramSize)) nvramSize = DEFAULT_NVRAM_SIZE;
  return PLC_S_OK;
}

// Used at the start of a load and again when restoring the retains fails, so a change here affects
// both.
PlcPersistence::Status PlcPersistence::resetApplications() {
  if (const uint32_t r = CmpDataLayer::instance().resetApplication("", 2); r != 0) {
    PLC_NODES_TRACE_ERROR("Failed to reset all running applications ('%s')", rtsResultToString(r));
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::generateAppFileCopyList(const std::string& workingDirectory,
                                                              const Variant& request, const std::string& storagePath,
                                                              const std::vector<std::string>& applications,
                                                              FileCopyList& files, DiagnosisT& diagnosis) {
  files.clear();
  const PersistenceHelperItf* helper = m_persistenceHelper.load();
  const std::string source = storagePath + "/" + DATA;
  if (applications.empty()) {
    PLC_NODES_TRACE_MESSAGE("No application files available");
    return PLC_S_OK;
  }
  auto exists = [&](const std::string& path) {
    return helper != nullptr && helper->PST_fileExists2 != nullptr &&
           helper->PST_fileExists2(helper->handle, &request, &path);
  };
  auto insert = [&](const std::string& name, const std::string& from, const std::string& to) {
    // The map is keyed by destination, with the source as its value, so two sources can never be
    // written to one file. An application listed twice fails here on its ".app" entry.
    if (!files.emplace(to, from).second) {
      diagnosis.dynamicDescription = "Could not insert element '" + name + "' to file copy list";
      PLC_NODES_TRACE_ERROR("Could not insert element '%s' to file copy list", name.c_str());
      return false;
    }
    return true;
  };
  for (const std::string& app : applications) {
    for (const char* extension : {".app", ".crc", ".ret"}) {
      // For an application named Main the source is plc/run/linux-gcc-aarch64/data/Main.app, and
      // the destination is data/Main.app below the working directory.
      const std::string from = source + "/" + app + extension;
      const std::string to = workingDirectory + "/" + DATA + "/" + app + extension;
      // The ".app" and ".crc" files are required and end the load when absent. The ".ret" file may
      // be missing, as an application can be stored without retain data.
      if (exists(from)) {
        if (!insert(app, from, to)) return PLC_E_SUBSYSTEM;
      } else if (std::strcmp(extension, ".ret") == 0) {
        PLC_NODES_TRACE_MESSAGE("No retain file '%s' available", from.c_str());
      } else {
        diagnosis.dynamicDescription = "Could not find plc application file '" + from + "'";
        PLC_NODES_TRACE_ERROR("Could not find plc application file '%s' ('%s')", from.c_str(), "DL_INVALID_VALUE");
        return PLC_E_SUBSYSTEM;
      }
    }
  }
  const std::string from = source + "/" + USER_DB;
  const std::string to = workingDirectory + "/" + DATA + "/" + USER_DB;
  // Optional and added last. With no applications the method returns before this point, so the
  // rights file is not copied then.
  if (exists(from)) {
    if (!insert(USER_DB, from, to)) return PLC_E_SUBSYSTEM;
  } else {
    PLC_NODES_TRACE_MESSAGE("No user rights data base file '%s' available", from.c_str());
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::copyAppFiles(const FileCopyList& files, const Variant& request,
                                                   DiagnosisT& diagnosis) {
  if (files.empty()) return PLC_S_OK;
  PLC_NODES_TRACE_MESSAGE("Transfer applications files to working directory");
  const PersistenceHelperItf* helper = m_persistenceHelper.load();
  if (helper == nullptr || helper->PST_loadFiles2 == nullptr ||
      helper->PST_loadFiles2(helper->handle, &request, &files) != 0) {
    // Here the helper's own error text is used, because the file transfer is what just failed. An
    // existence query would leave no such text.
    diagnosis.dynamicDescription = lastErrorText(helper);
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::loadApplications(const std::vector<std::string>& applications) {
  PLC_NODES_TRACE_MESSAGE("Restore applications and user management");
  if (const uint32_t r = CmpDataLayer::instance().loadApplications(m_plcWorkingDirectory + "/" + DATA, applications);
      r != 0) {
    PLC_NODES_TRACE_ERROR("Failed to load applications ('%s') (Details see Diagnostics-Logbook and Plc-Logger)",
                          rtsResultToString(r));
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::restoreRetainDataOfApplications() {
  PLC_NODES_TRACE_MESSAGE("Restore retain memory");
  // Retains are restored only into stopped applications; a boot load
  // starts them, so they are stopped for the restore and started again.
  auto& cmp = CmpDataLayer::instance();
  std::vector<std::string> names;
  std::vector<std::string> running;
  if (cmp.getNamesOfApplications(names) == 0) {
    for (const std::string& name : names) {
      plc::cmp::datalayer::AppState state = 0;
      // Only applications that were running and could be stopped here are remembered. One that was
      // already stopped therefore stays stopped afterwards. If the names cannot be read, nothing
      // is stopped and the restore is still tried.
      if (cmp.getStateOfApplication(name, state) == 0 && state != plc::cmp::datalayer::APP_STATE_STOP &&
          cmp.stopApplication(name) == 0)
        running.push_back(name);
    }
  }
  const uint32_t r = cmp.restoreRetainMemory();
  if (r == 0) {
    for (const std::string& name : running) cmp.startApplication(name);
    return PLC_S_OK;
  }
  {
    // After a failed restore nothing is started again: the applications are reset instead of
    // running on without their saved values.
    resetApplications();
    PLC_NODES_TRACE_ERROR("Failed to restore retain memory of plc ('%s'), all applications deleted",
                          rtsResultToString(r));
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::restoreMultiCoreSettings(const Variant& request) {
  PLC_NODES_TRACE_MESSAGE("Restore multicore settings");
  const DlResult r =
      plc::cmp::datalayer::RuntimeSettingsProvider::instance().loadAndSaveSysCpuMulticoreConfigFromJson(request);
  // The result codes are unsigned with the top bit marking a failure, so the signed cast turns
  // 0x80000000 and above negative. Small positive codes pass as success.
  if (static_cast<int32_t>(r) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to restore multicore configuration: %d", static_cast<int>(static_cast<uint32_t>(r)));
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

PlcPersistence::Status PlcPersistence::setConfiguredNvramSize(uint32_t size) {
  const uint32_t r = CmpDataLayer::instance().setConfiguredNvramSize(size);
  if (r == 0) return PLC_S_OK;
  // Results 52, 53 and 54 count as a bad size given by the configuration; any other nonzero
  // result, such as 51 or 55, is reported as a failure of the subsystem.
  if (r >= 52 && r <= 54) return PLC_E_INVALID_ARGUMENTS;
  return PLC_E_SUBSYSTEM;
}

PlcPersistence::Status PlcPersistence::loadEmptyConfiguration(DiagnosisT& diagnosis) {
  PLC_NODES_TRACE_MESSAGE("Load empty configuration");
  // Comes before the file is removed, so a failed reset leaves the user rights file in place.
  if (const uint32_t r = CmpDataLayer::instance().resetApplication("", 3); r != 0) {
    diagnosis.dynamicDescription = "Failed to reset applications";
    PLC_NODES_TRACE_WARNING("Failed to reset applications ('%s')", rtsResultToString(r));
    return PLC_E_SUBSYSTEM;
  }
  const std::string path = m_plcWorkingDirectory + "/" + DATA + "/" + USER_DB;
  struct stat info {};
  // lstat looks at the entry itself, so a link is removed and not its target. A missing file is
  // fine and a directory is left alone; both end in success.
  if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    if (const int r = ::unlink(path.c_str()); r != 0) {
      diagnosis.dynamicDescription = "Failed to delete file '" + path + "'";
      PLC_NODES_TRACE_WARNING("Failed to delete file '%s' ('%i')", path.c_str(), r);
      return PLC_E_SUBSYSTEM;
    }
  }
  return PLC_S_OK;
}

}  // namespace plc::persistence
