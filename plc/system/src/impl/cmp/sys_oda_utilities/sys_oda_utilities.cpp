#include "plc/system/sys_oda_utilities.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "impl/cmp/common/cmp_common.h"
#include "plc/runtime/plc_system.h"
#include "plc/system/plc_system_c.h"

namespace plc::system {

using namespace sys_oda_utilities;
using common::log::diagnosis::DiagnosticIdentification;

namespace {

constexpr uint32_t NO_DIAGNOSIS_LOG = 0xF0000003u;
constexpr const char* IEC_UNIT = "plc.iec";
constexpr const char* RESET_TEXT = "plc.iec reset diagnostics";

// Workers hold it shared while they call the service; the bundle's hand-over
// holds it alone, so a service that goes is no longer called.
std::shared_mutex g_serviceMutex;
// The request records and the thread handles: a record is not changed while
// its worker reads it.
std::mutex g_requestMutex;

// A worker's last step before its state: it lets go of its own thread, which
// is never joined.
void releaseWorker(std::unique_ptr<std::thread>& worker) {
  std::lock_guard<std::mutex> lock(g_requestMutex);
  if (worker && worker->get_id() == std::this_thread::get_id()) {
    worker->detach();
    worker.reset();
  }
}

// An inline STRING(255): at most 255 characters, whether or not a NUL ends it.
std::string iecString(const char* field) { return std::string(field, strnlen(field, 255)); }
std::string textOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

void wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
  secret.shrink_to_fit();
}

uint32_t sendPlain(int32_t kind, uint32_t mainCode, uint32_t detailed, const std::string& entity,
                   const std::string& description) {
  std::shared_ptr<common::log::diagnosis::ILog4> log = g_diagnosis.log();
  if (!log) return NO_DIAGNOSIS_LOG;
  common::log::diagnosis::LogParametersExtended parameters;
  parameters.detailedDiagnosisCode = detailed;
  parameters.entity = entity.c_str();
  parameters.format = "%s";
  parameters.origin = TRACE_ENTITY;
  parameters.unitName = IEC_UNIT;
  parameters.fileName = __FILE_NAME__;
  parameters.functionName = __func__;
  parameters.line = __LINE__;
  const common::log::diagnosis::LogType type = kind;
  return static_cast<uint32_t>(log->logParameters(type, mainCode, &parameters, description.c_str()));
}

uint64_t microsecondsSince1970() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) / 1000;
}

void gettimesince1970(void* block) {
  if (block == nullptr) return;
  const uint64_t value = microsecondsSince1970();
  memcpy(block, &value, sizeof(value));
}

void il_highrestimetick(void* block) {
  if (block == nullptr) return;
  auto* bytes = static_cast<uint8_t*>(block);
  const uint32_t value = bytes[0] != 0 ? static_cast<uint32_t>(microsecondsSince1970()) : 0;
  memcpy(bytes + 4, &value, sizeof(value));
}

void il_highrestimediff(void* block) {
  if (block == nullptr) return;
  uint32_t words[3];
  memcpy(words, block, 8);
  words[2] = words[1] - words[0];
  memcpy(static_cast<uint8_t*>(block) + 8, &words[2], 4);
}

void il_systime64tosystimedate__main(void* block) {
  if (block == nullptr) return;
  Time64ToDateInstance* instance = nullptr;
  memcpy(&instance, block, sizeof(instance));
  if (instance == nullptr || instance->enable == 0) return;
  const uint64_t time = (static_cast<uint64_t>(instance->timeHigh) << 32) | instance->timeLow;
  DateRecord date{};
  if (time != 0) {
    const time_t seconds = static_cast<time_t>(time / 1000000);
    tm parts{};
    if (gmtime_r(&seconds, &parts) != nullptr) {
      date.year = static_cast<uint16_t>(parts.tm_year + 1900);
      date.month = static_cast<uint16_t>(parts.tm_mon + 1);
      date.day = static_cast<uint16_t>(parts.tm_mday);
      date.hour = static_cast<uint16_t>(parts.tm_hour);
      date.minute = static_cast<uint16_t>(parts.tm_min);
      date.second = static_cast<uint16_t>(parts.tm_sec);
      date.millisecond = static_cast<uint16_t>((time / 1000) % 1000);
      date.dayOfWeek = static_cast<uint16_t>(parts.tm_wday == 0 ? 7 : parts.tm_wday);
    }
  }
  instance->date = date;
}

void il_systimedatetosystime64__main(void* block) {
  if (block == nullptr) return;
  DateToTime64Instance* instance = nullptr;
  memcpy(&instance, block, sizeof(instance));
  if (instance == nullptr || instance->enable == 0) return;
  tm parts{};
  parts.tm_year = instance->date.year - 1900;
  parts.tm_mon = instance->date.month - 1;
  parts.tm_mday = instance->date.day;
  parts.tm_hour = instance->date.hour;
  parts.tm_min = instance->date.minute;
  parts.tm_sec = instance->date.second;
  const int64_t seconds = static_cast<int64_t>(timegm(&parts));
  const uint64_t time = (static_cast<uint64_t>(seconds) * 1000 + instance->date.millisecond) * 1000;
  instance->timeLow = static_cast<uint32_t>(time);
  instance->timeHigh = static_cast<uint32_t>(time >> 32);
}

void nothing(void*) {}

void clientmountnfs__sendrequest(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<MountNfsBlock*>(block);
  b->result = SysOdaUtilities::getInstance()->requestMountNfs(b->user, b->password, b->server, b->share, b->port,
                                                              b->persistent != 0);
}
void clientmountnfs__getresponse(void* block) {
  if (block != nullptr) static_cast<ResponseBlock*>(block)->result = SysOdaUtilities::getInstance()->responseMountNfs();
}
void clientmountsmb__sendrequest(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<MountSmbBlock*>(block);
  b->result = SysOdaUtilities::getInstance()->requestMountSmb(b->user, b->password, b->server, b->share, b->domain,
                                                              b->shareUser, b->sharePassword, b->persistent != 0);
}
void clientmountsmb__getresponse(void* block) {
  if (block != nullptr) static_cast<ResponseBlock*>(block)->result = SysOdaUtilities::getInstance()->responseMountSmb();
}

void setdiagnostics(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<SetDiagBlock*>(block);
  b->result = sendPlain(b->flag != 0 ? 2 : 0, b->mainCode, b->detailedCode, iecString(b->entity),
                        iecString(b->description));
}

void resetdiagnostics(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<CodeEntityBlock*>(block);
  b->result = sendPlain(1, b->mainCode, b->detailedCode, iecString(b->entity), RESET_TEXT);
}

void cleardiagnostics(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<CodeEntityBlock*>(block);
  DiagnosticIdentification id;
  id.mainDiagnosisCode = b->mainCode;
  id.detailedDiagnosisCode = b->detailedCode;
  const std::string entity = iecString(b->entity);
  memcpy(id.entity, entity.data(), entity.size());
  b->result = static_cast<uint32_t>(g_diagnosis.clearSpecificError(id));
}

void clearallpendingdiagnostics(void* block) {
  if (block == nullptr) return;
  std::list<DiagnosticIdentification> pending;
  g_diagnosis.getPendingList(pending);
  if (!pending.empty()) pending.pop_back();
  for (const DiagnosticIdentification& entry : pending)
    sendPlain(1, entry.mainDiagnosisCode, entry.detailedDiagnosisCode, iecString(entry.entity), RESET_TEXT);
  const uint32_t result = static_cast<uint32_t>(g_diagnosis.clearAllPending());
  memcpy(block, &result, sizeof(result));
}

void getpendingdiagnostics(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<GetPendingBlock*>(block);
  std::list<DiagnosticIdentification> pending;
  b->result = static_cast<uint32_t>(g_diagnosis.getPendingList(pending));
  if (pending.empty()) {
    b->count = 0;
    return;
  }
  pending.pop_back();
  b->count = static_cast<uint16_t>(pending.size());
  size_t index = 0;
  for (const DiagnosticIdentification& entry : pending) {
    if (index >= 64) break;
    PendingEntry& out = b->entries[index++];
    out.mainCode = entry.mainDiagnosisCode;
    out.detailedCode = entry.detailedDiagnosisCode;
    const size_t length = strnlen(entry.entity, sizeof(entry.entity));
    const std::string entity = length < 255 ? std::string(entry.entity, length) : std::string("no valid entity");
    memset(out.entity, 0, sizeof(out.entity));
    memcpy(out.entity, entity.data(), entity.size());
  }
}

// A program may only name files below "IecFilePath": the name is appended
// after a "/", so only a ".." segment could lead out of that folder.
bool safeFileName(const std::string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find('/', start);
    const std::string segment = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::string diagnosisFilePath(const std::string& name) {
  char folder[256] = {};
  RTS_I32 length = sizeof(folder);
  SettgGetStringValue("SysFile", "IecFilePath", folder, &length, "", 0);
  folder[sizeof(folder) - 1] = '\0';
  return std::string(folder) + "/" + name;
}

void registerdiagnostics(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<FileBlock*>(block);
  const std::string name = iecString(b->fileName);
  if (!safeFileName(name)) {
    b->result = ERR_PARAMETER;
    return;
  }
  b->result = static_cast<uint32_t>(g_diagnosis.registerDiagnosis(diagnosisFilePath(name)));
}

void unregisterdiagnostics(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<FileBlock*>(block);
  const std::string name = iecString(b->fileName);
  if (!safeFileName(name)) {
    b->result = ERR_PARAMETER;
    return;
  }
  b->result = static_cast<uint32_t>(g_diagnosis.unregisterDiagnosis(diagnosisFilePath(name)));
}

#define UTIL_EXTERNAL(fn, sig, ver) {reinterpret_cast<RTS_VOID_FCTPTR>(&fn), #fn, sig, ver}

const PlcApiEntry EXTERNAL_TABLE[] = {
    UTIL_EXTERNAL(clientmountsmb__getresponse, 0xFB7C0CCCu, 0x03060200u),
    {reinterpret_cast<RTS_VOID_FCTPTR>(&nothing), "clientmountsmb__fb_exit", 0x5ED04B7Eu, 0x03060200u},
    UTIL_EXTERNAL(clientmountsmb__sendrequest, 0x09EFE51Bu, 0x03060200u),
    {reinterpret_cast<RTS_VOID_FCTPTR>(&nothing), "clientmountsmb__fb_init", 0x6E585EA5u, 0x03060200u},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&nothing), "clientmountsmb__main", 0x468DDCB2u, 0x03060200u},
    UTIL_EXTERNAL(clientmountnfs__getresponse, 0xD57567B1u, 0x03060200u),
    {reinterpret_cast<RTS_VOID_FCTPTR>(&nothing), "clientmountnfs__fb_exit", 0x8E13A178u, 0x03060200u},
    UTIL_EXTERNAL(clientmountnfs__sendrequest, 0x9C4C786Eu, 0x03060200u),
    {reinterpret_cast<RTS_VOID_FCTPTR>(&nothing), "clientmountnfs__fb_init", 0x9B7AD8CCu, 0x03060200u},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&nothing), "clientmountnfs__main", 0xEB5A5678u, 0x03060200u},
    UTIL_EXTERNAL(unregisterdiagnostics, 0x4C9E8CA5u, 0x01110002u),
    UTIL_EXTERNAL(setdiagnostics, 0xA6D4D2D1u, 0x01110002u),
    UTIL_EXTERNAL(resetdiagnostics, 0xF88FD8B9u, 0x01110002u),
    UTIL_EXTERNAL(registerdiagnostics, 0xA1BA18CDu, 0x01110002u),
    UTIL_EXTERNAL(getpendingdiagnostics, 0x916D9466u, 0x01110002u),
    UTIL_EXTERNAL(cleardiagnostics, 0x85341D5Fu, 0x01110002u),
    UTIL_EXTERNAL(clearallpendingdiagnostics, 0x3D5E2012u, 0x01120001u),
    UTIL_EXTERNAL(il_systimedatetosystime64__main, 0x404EC755u, 0x00020000u),
    UTIL_EXTERNAL(il_systime64tosystimedate__main, 0x85152027u, 0x00020000u),
    UTIL_EXTERNAL(il_highrestimetick, 0x5EB72524u, 0x00020000u),
    UTIL_EXTERNAL(il_highrestimediff, 0x61FC1311u, 0x00020000u),
    UTIL_EXTERNAL(gettimesince1970, 0x0A631D7Eu, 0x00020000u),
    {nullptr, nullptr, 0, 0},
};

cmp::RuntimeServices g_services;

RTS_RESULT exportFunctions() {
  return cmp::exportTables(g_services, SYS_ODA_UTILITIES_CMP_ID, nullptr, EXTERNAL_TABLE);
}
RTS_RESULT importFunctions() { return ERR_OK; }
RTS_UI32 cmpGetVersion() { return SYS_ODA_UTILITIES_VERSION; }
RTS_RESULT hookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

}  // namespace

struct SysOdaUtilitiesGuard {
  ~SysOdaUtilitiesGuard() {
    delete SysOdaUtilities::m_instance;
    SysOdaUtilities::m_instance = nullptr;
  }
};

SysOdaUtilities* SysOdaUtilities::m_instance = nullptr;
// Defined after the request locks, so it goes before them: the destructor
// waits for workers that still take them.
SysOdaUtilitiesGuard SysOdaUtilities::m_guard;

SysOdaUtilities* SysOdaUtilities::getInstance() {
  // IEC tasks and the bundle's hand-over may make the first call at once.
  static std::once_flag created;
  std::call_once(created, [] { m_instance = new SysOdaUtilities(); });
  return m_instance;
}

SysOdaUtilities::~SysOdaUtilities() {
  // A worker still held has not finished; it must not outlive the object.
  std::unique_ptr<std::thread> nfs;
  std::unique_ptr<std::thread> smb;
  {
    std::lock_guard<std::mutex> lock(g_requestMutex);
    nfs = std::move(m_nfsThread);
    smb = std::move(m_smbThread);
  }
  if (nfs && nfs->joinable()) nfs->join();
  if (smb && smb->joinable()) smb->join();
}

void SysOdaUtilities::setNetworkShares(comm::idm::client::INetworkShares* service) {
  std::unique_lock<std::shared_mutex> lock(g_serviceMutex);
  m_networkShares.store(service);
}

int16_t SysOdaUtilities::requestMountNfs(const char* user, const char* password, const char* server,
                                         const char* share, uint16_t port, bool persistent) {
  std::lock_guard<std::mutex> lock(g_requestMutex);
  // The running worker still reads the record.
  if (m_nfsStatus.load() == MOUNT_STATE_PENDING) return MOUNT_STATE_PENDING;
  m_nfsStatus.store(MOUNT_STATE_PENDING);
  m_nfsRequest = comm::idm::client::NetworkSharesNfs{textOf(user), textOf(password), textOf(server), textOf(share),
                                                     port, !persistent};
  m_nfsThread = std::make_unique<std::thread>(&SysOdaUtilities::threadMountRequestNfs, this);
  // The worker may already have finished.
  return m_nfsStatus.load();
}

int16_t SysOdaUtilities::requestMountSmb(const char* user, const char* password, const char* server,
                                         const char* share, const char* domain, const char* shareUser,
                                         const char* sharePassword, bool persistent) {
  std::lock_guard<std::mutex> lock(g_requestMutex);
  if (m_smbStatus.load() == MOUNT_STATE_PENDING) return MOUNT_STATE_PENDING;
  m_smbStatus.store(MOUNT_STATE_PENDING);
  m_smbRequest = comm::idm::client::NetworkSharesSmb{textOf(user),      textOf(password),      textOf(server),
                                                     textOf(share),     textOf(domain),        textOf(shareUser),
                                                     textOf(sharePassword), !persistent};
  m_smbThread = std::make_unique<std::thread>(&SysOdaUtilities::threadMountRequestSmb, this);
  return m_smbStatus.load();
}

void SysOdaUtilities::threadMountRequestNfs() {
  // The record is not changed while the state is 1.
  int16_t state = MOUNT_STATE_FAILED;
  {
    std::shared_lock<std::shared_mutex> lock(g_serviceMutex);
    if (auto* service = m_networkShares.load())
      state = service->mountNetworkShareNfs(m_nfsRequest) == 0 ? MOUNT_STATE_DONE : MOUNT_STATE_FAILED;
    else
      PLC_TRACE_ERROR("IdmClient not available");
  }
  wipe(m_nfsRequest.password);
  releaseWorker(m_nfsThread);
  m_nfsStatus.store(state);
}

void SysOdaUtilities::threadMountRequestSmb() {
  int16_t state = MOUNT_STATE_FAILED;
  {
    std::shared_lock<std::shared_mutex> lock(g_serviceMutex);
    if (auto* service = m_networkShares.load())
      state = service->mountNetworkShareSmb(m_smbRequest) == 0 ? MOUNT_STATE_DONE : MOUNT_STATE_FAILED;
    else
      PLC_TRACE_ERROR("IdmClient not available");
  }
  wipe(m_smbRequest.password);
  wipe(m_smbRequest.sharePassword);
  releaseWorker(m_smbThread);
  m_smbStatus.store(state);
}

}  // namespace plc::system

extern "C" RTS_RESULT sys_oda_utilities__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  g_services.keep(entry);
  entry->cmpId = SYS_ODA_UTILITIES_CMP_ID;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &cmpGetVersion;
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &hookFunction;
  return ERR_OK;
}
