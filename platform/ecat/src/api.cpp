// The C entry points. Each validates its arguments, finds the master by its
// interface number and works on it under the master's lock; blocking calls
// wait on the master's condition, not under the lock.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "master.h"

// C linkage keeps the exported names unmangled, and the default visibility keeps them in the
// shared library's symbol table even when it is built with hidden visibility.
#define ECM_EXPORT extern "C" __attribute__((visibility("default")))

namespace ecm {
void setTraceHook(pfECM_TraceHook hook, void* context);

namespace {
// Guards the table of masters, not the masters themselves; each has its own mutex. The functions
// here release this mutex before they take a master's, so the two are not held together and cannot
// deadlock through their order.
std::mutex g_registry;
std::shared_ptr<Master> g_masters[ECM_MAX_MASTERS];
}  // namespace

// Returns a shared pointer, copied under the registry lock, so a master deleted by another thread
// stays alive until the caller has finished with it. An unused slot and a number out of range both
// give null.
std::shared_ptr<Master> findMaster(uint32_t number) {
  if (number >= ECM_MAX_MASTERS) return nullptr;
  std::lock_guard<std::mutex> lock(g_registry);
  return g_masters[number];
}

namespace {

// Host real time in nanoseconds since 1 January 2000 UTC, the epoch of EtherCAT system time; the
// constant is that date in Unix seconds. A clock at 946684801 s and 5 ns gives 1000000005.
uint64_t systemTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  constexpr int64_t k2000 = 946684800;
  return static_cast<uint64_t>(ts.tv_sec - k2000) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// 16 MiB. It bounds the file a FoE write request may copy into a transfer and is the buffer size
// given to a FoE read.
constexpr uint32_t kMaxFoeFile = 16u << 20;

// Callers pass the enumeration across a C interface, and the mailbox request blocks carry it as a
// plain integer, so a value outside the enumeration can arrive and has to be refused before a
// slave is looked up.
bool validAddressType(eECM_AddressType t) { return t == eECM_AddressType_POSITION || t == eECM_AddressType_STATION; }

// Starts a mailbox transfer and blocks until it is done or the time is up. The caller must hold
// the master's lock. The wait releases it, so another thread can run the cycles that carry the
// transfer; a thread that runs the cycles itself would wait here for its own work.
uint32_t waitTransfer(Master& m, std::unique_lock<std::mutex>& lock, const std::shared_ptr<MbxTransfer>& t,
                      uint32_t timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The transfer gets the same deadline as the wait below, and gets it before the start, so the
  // master never sees it without one.
  t->deadline = deadline;
  uint32_t r = m.startTransfer(t);
  if (ECM_FAILED(r)) return r;
  // The predicate is tested under the lock, also after spurious wakes and after wakes meant for
  // other waiters on the shared condition.
  m.cv.wait_until(lock, deadline, [&] { return t->done; });
  if (!t->done) {
    // The transfer is shared and can outlive this call. The flag tells whoever still holds it that
    // nobody waits for the result any more.
    t->cancelled = true;
    return ECM_E_TIMEOUT;
  }
  return t->result;
}

// A single datagram carried by the next cycles, waited for by the caller.
struct DatagramJob {
  // Set by the datagram's callback and tested by the waiting caller. With done set, a working
  // counter of 0 means that no slave processed the datagram or that no answer came.
  bool done = false;
  uint16_t wkc = 0;
  std::vector<uint8_t> data;
};

// Declared ahead of its definition further down. The lock passed in must be held; it is released
// only while waiting.
uint32_t blockingDatagram(Master& m, std::unique_lock<std::mutex>& lock, uint8_t cmd, uint32_t address,
                          std::vector<uint8_t> data, uint32_t timeoutMs, std::vector<uint8_t>* answer);

}  // namespace
}  // namespace ecm

using namespace ecm;

// Opens an entry point: it declares master, m and lock in the function's own scope, so it has to
// stand before any use of them and returns by itself for an unknown number. The pointer is
// declared before the lock and therefore destroyed after it, which keeps the mutex alive until it
// has been unlocked, even if the master is deleted meanwhile.
#define ECM_MASTER(n)                      \
  auto master = findMaster(n);             \
  if (!master) return ECM_E_NO_MASTER;     \
  Master& m = *master;                     \
  std::unique_lock<std::mutex> lock(m.mu);

// ---- creation --------------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_CreateMaster(ECM_UINT32 number, const void* initParams, ECM_UINT32 initParamsSize,
                                          const void* linkParams, ECM_UINT32 linkParamsSize) {
  if (number >= ECM_MAX_MASTERS) return ECM_E_INVALID_PARAMETER;
  if (initParams == nullptr || linkParams == nullptr) return ECM_E_NULL_POINTER;
  // The size has to match exactly, because the block is read through a cast; only then may the
  // type field be looked at.
  if (initParamsSize != sizeof(rECM_MASTER_INIT_PARAMS_TYPE02)) return ECM_E_INVALID_SIZE;
  if (static_cast<const rECM_MASTER_INIT_PARAMS_TYPE02*>(initParams)->u32Type != 2) return ECM_E_INVALID_PARAMETER;
  {
    // An early test that spares opening the link for a number in use. The registry lock is dropped
    // again before the link is opened, so calls on other masters are not held up by a slow open.
    std::lock_guard<std::mutex> lock(g_registry);
    if (g_masters[number]) return ECM_E_MASTER_EXISTS;
  }
  // Preset to a failure, so a link that does not open reports an error even where no more specific
  // code is stored.
  uint32_t result = ECM_E_FAILED;
  auto transport = openTransport(linkParams, linkParamsSize, result);
  if (!transport) {
    trace(eECM_Trace_ERROR, "master %u: link layer could not be opened: 0x%08x", number, result);
    return result;
  }
  std::lock_guard<std::mutex> lock(g_registry);
  // The slot is tested again because another thread may have created the same master while the
  // link was being opened without the lock. The first one to get here wins.
  if (g_masters[number]) return ECM_E_MASTER_EXISTS;
  g_masters[number] = std::make_shared<Master>(number, std::move(transport));
  trace(eECM_Trace_MESSAGE, "master %u created", number);
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_DeleteMaster(ECM_UINT32 number) {
  std::shared_ptr<Master> m;
  {
    std::lock_guard<std::mutex> lock(g_registry);
    if (number >= ECM_MAX_MASTERS || !g_masters[number]) return ECM_E_NO_MASTER;
    // Moving the pointer out empties the slot, so new calls get ECM_E_NO_MASTER at once, while
    // calls already running keep their own reference. The master is destroyed when the last of
    // these references goes.
    m = std::move(g_masters[number]);
  }
  // wake every waiting caller; their calls end with a failure
  std::lock_guard<std::mutex> lock(m->mu);
  for (auto& h : m->handles) h.second->cancelled = true;
  m->cv.notify_all();
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_EoeSetDefferedFrameSwitching(ECM_UINT32 number, ECM_BOOL) {
  ECM_MASTER(number);
  return ECM_S_OK;  // no EoE traffic is switched, deferred or not
}

ECM_EXPORT ECM_UINT32 u32ECM_VoeSetReadQueueSize(ECM_UINT32 number, ECM_UINT32 messages) {
  ECM_MASTER(number);
  // The queue length must be 1 to 1024; 0 does not mean unlimited, it is refused.
  if (messages == 0 || messages > 1024) return ECM_E_INVALID_PARAMETER;
  m.voeQueueSize = messages;  // messages already queued stay until read
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_StopRasServer(void*, ECM_UINT32) {
  return ECM_S_OK;  // the stack starts no remote-access server, so there is none to stop
}

// ---- configuration ---------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_Configure(ECM_UINT32 number, const uECM_MASTER_CONFIG_PARAMS* params,
                                       const char* eniPath, ECM_UINT32 eniPathLength) {
  ECM_MASTER(number);
  return m.configure(params, eniPath, eniPathLength);
}

ECM_EXPORT ECM_UINT32 u32ECM_ConfigureDc(ECM_UINT32 number, const uECM_DC_CONFIG_PARAMS* params) {
  ECM_MASTER(number);
  if (params == nullptr) return ECM_E_NULL_POINTER;
  if (params->rType01.u32Type != 1) return ECM_E_INVALID_PARAMETER;
  return ECM_S_OK;  // settings kept; the simulated clocks are ideal and need no tuning
}

ECM_EXPORT ECM_UINT32 u32ECM_ConfigureDcm(ECM_UINT32 number, const uECM_DCM_CONFIG_PARAMS* params, ECM_UINT32) {
  ECM_MASTER(number);
  if (params == nullptr) return ECM_E_NULL_POINTER;
  // Only the modes 1 and 4 are accepted. The value is checked but not stored, so the call has no
  // effect on later ones.
  uint32_t mode = params->rCommon.eDcmMode;
  if (mode != 1 && mode != 4) return ECM_E_INVALID_PARAMETER;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_SetMasterChecksum(ECM_UINT32 number, ECM_UINT32 index, const void* data,
                                               ECM_UINT32 length) {
  ECM_MASTER(number);
  if (index != 1 && index != 2) return ECM_E_INVALID_PARAMETER;
  if (data == nullptr) return ECM_E_NULL_POINTER;
  if (length != 4) return ECM_E_INVALID_SIZE;
  // The index is used directly, so the array needs at least three elements, and element 0 is not
  // reachable from here. The byte copy also accepts caller data that is not aligned for a 32-bit
  // access.
  std::memcpy(&m.checksum[index], data, 4);
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetMasterChecksum(ECM_UINT32 number, ECM_UINT32 index, void* buffer, ECM_UINT32 size,
                                               ECM_UINT32* length) {
  ECM_MASTER(number);
  if (index != 1 && index != 2) return ECM_E_INVALID_PARAMETER;
  if (buffer == nullptr) return ECM_E_NULL_POINTER;
  // The buffer may be larger than the checksum; exactly 4 bytes are written, and the length is
  // reported only if the caller asked for it.
  if (size < 4) return ECM_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, &m.checksum[index], 4);
  if (length) *length = 4;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_SetSlaveToSlaveCopyMode(ECM_UINT32 number, ECM_UINT32 mode) {
  ECM_MASTER(number);
  if (mode > 1) return ECM_E_INVALID_PARAMETER;
  m.s2sCopyMode = mode;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveToSlaveCopyMode(ECM_UINT32 number, ECM_UINT32* mode) {
  ECM_MASTER(number);
  if (mode == nullptr) return ECM_E_NULL_POINTER;
  *mode = m.s2sCopyMode;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveToSlaveConfigured(ECM_UINT32 number, ECM_BOOL* configured) {
  ECM_MASTER(number);
  if (configured == nullptr) return ECM_E_NULL_POINTER;
  *configured = 0;  // the network information reader knows no slave-to-slave copies
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_CoeMasterOdSetValue(ECM_UINT32 number, ECM_UINT16 index, ECM_UINT8 subIndex,
                                                 const void* data, ECM_UINT32 length) {
  ECM_MASTER(number);
  if (data == nullptr) return ECM_E_NULL_POINTER;
  if (length == 0 || length > 1024) return ECM_E_INVALID_SIZE;
  // Index and subindex form one key: 0x1018:01 becomes 0x101801. The SDO upload and download calls
  // build the same key when they address the master itself.
  uint32_t key = (static_cast<uint32_t>(index) << 8) | subIndex;
  // The limit applies to new entries only. With 4096 entries present, an existing one can still be
  // given a new value, of another length too.
  if (m.masterOd.size() >= 4096 && m.masterOd.count(key) == 0) return ECM_E_QUEUE_FULL;
  m.masterOd[key].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_CoeMasterOdSetShowInternalObjects(ECM_UINT32 number, ECM_BOOL) {
  ECM_MASTER(number);
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_SetSyncStartOffset(ECM_UINT32 number, ECM_UINT64 offsetNs) {
  ECM_MASTER(number);
  m.syncStartOffsetNs = offsetNs;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_EoeEndpointLoad(ECM_UINT32 number, ECM_UINT32, const void* params) {
  ECM_MASTER(number);
  if (params == nullptr) return ECM_E_NULL_POINTER;
  return ECM_E_NOT_SUPPORTED;
}

ECM_EXPORT ECM_UINT32 u32ECM_EoeEndpointUnload(ECM_UINT32 number) {
  ECM_MASTER(number);
  return ECM_S_OK;  // nothing is loaded
}

// ---- state -----------------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_GetMasterState(ECM_UINT32 number, eECM_State* state) {
  ECM_MASTER(number);
  if (state == nullptr) return ECM_E_NULL_POINTER;
  *state = m.current();
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetMasterStateEx1(ECM_UINT32 number, eECM_State* current, eECM_State* requested) {
  ECM_MASTER(number);
  if (current == nullptr || requested == nullptr) return ECM_E_NULL_POINTER;
  *current = m.current();
  *requested = m.requested();
  return ECM_S_OK;
}

// Requests a state and, with a time-out, waits for it. A time-out of 0 returns as soon as the
// request is accepted, and the caller follows the progress with u32ECM_GetMasterState.
ECM_EXPORT ECM_UINT32 u32ECM_SetMasterState(ECM_UINT32 number, eECM_State state, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  uint32_t r = m.setState(state);
  if (ECM_FAILED(r) || timeoutMs == 0) return r;
  // Three things end the wait: the state is reached, the transition has failed, or another caller
  // has requested a different state. Without the last one, a superseded caller would sit out its
  // whole time-out. The lock is free during the wait, so the cyclic calls can go on.
  bool reached = m.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m.current() == state || m.transitionFailed() || m.requested() != state; });
  if (!reached) return ECM_E_TIMEOUT;
  // The wait also ends on failure or on a newer request, so the state is compared again; both of
  // these cases report ECM_E_SLAVE_ERROR.
  return m.current() == state ? ECM_S_OK : ECM_E_SLAVE_ERROR;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetMasterStatus(ECM_UINT32 number, ECM_UINT32* status) {
  ECM_MASTER(number);
  if (status == nullptr) return ECM_E_NULL_POINTER;
  *status = m.status();
  return ECM_S_OK;
}

// ---- cyclic ----------------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_ProcessAllRxFrames(ECM_UINT32 number, ECM_BOOL* allReceived) {
  // The cyclic calls go without ECM_MASTER and hand over without taking the master's lock here;
  // the locking is left to the called method. The shared pointer alone keeps the master alive
  // during the call.
  auto m = findMaster(number);
  return m ? m->processAllRxFrames(allReceived) : ECM_E_NO_MASTER;
}

ECM_EXPORT ECM_UINT32 u32ECM_SendAllCyclicFrames(ECM_UINT32 number, ECM_UINT32* framesSent) {
  auto m = findMaster(number);
  return m ? m->sendAllCyclicFrames(framesSent) : ECM_E_NO_MASTER;
}

ECM_EXPORT ECM_UINT32 u32ECM_SendAllAcyclicFrames(ECM_UINT32 number, ECM_UINT32* framesSent) {
  auto m = findMaster(number);
  return m ? m->sendAllAcyclicFrames(framesSent) : ECM_E_NO_MASTER;
}

ECM_EXPORT ECM_UINT32 u32ECM_ProcessEoeFrameSwitching(ECM_UINT32 number, ECM_UINT32* framesSwitched) {
  ECM_MASTER(number);
  // The count is optional. No EoE frame is switched, so it is 0.
  if (framesSwitched) *framesSwitched = 0;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_ProcessAdministration(ECM_UINT32 number, void*) {
  auto m = findMaster(number);
  return m ? m->processAdministration() : ECM_E_NO_MASTER;
}

ECM_EXPORT ECM_UINT32 u32ECM_EoeEndpointProcessAdministration(ECM_UINT32 number) {
  ECM_MASTER(number);
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_LinkControl(ECM_UINT32 number, ECM_UINT32 code, rECM_LINK_CONTROL_PARAMS* params) {
  ECM_MASTER(number);
  // The top byte selects the link and the lower 24 bits are the command for it:
  // ECM_LINK_CONTROL_MAIN combined with 5 reaches the transport as 5. Other top bytes are refused,
  // as is the redundant link with a code of its own.
  if ((code & 0xFF000000u) == ECM_LINK_CONTROL_MAIN) return m.transport().control(code & 0x00FFFFFFu, params);
  if ((code & 0xFF000000u) == ECM_LINK_CONTROL_REDUNDANT) return ECM_E_NOT_SUPPORTED;
  return ECM_E_INVALID_PARAMETER;
}

// ---- process data ----------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_RegisterProcessDataMemoryProviderEx1(
    ECM_UINT32 number, void* context, const rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1* provider) {
  ECM_MASTER(number);
  return m.registerProvider(lock, context, provider);
}

ECM_EXPORT ECM_UINT32 u32ECM_GetProcessDataSize(ECM_UINT32 number, ECM_UINT32* outputSize, ECM_UINT32* inputSize) {
  ECM_MASTER(number);
  if (outputSize == nullptr || inputSize == nullptr) return ECM_E_NULL_POINTER;
  // Before a configuration there is no image; the error keeps that apart from a configured image
  // of size 0, and the outputs stay untouched.
  if (!m.configured()) return ECM_E_NOT_CONFIGURED;
  *outputSize = m.config().outputSize;
  *inputSize = m.config().inputSize;
  return ECM_S_OK;
}

namespace {
// The CoE data type of a network information file's type name; 0 unknown.
uint16_t coeDataType(const std::string& name) {
  // The comparison is exact and case-sensitive. BOOL and BIT share code 1; a name not listed here,
  // such as a string or array type, ends up as 0.
  static const std::pair<const char*, uint16_t> kTypes[] = {
      {"BOOL", 1},  {"BIT", 1},     {"SINT", 2},   {"INT", 3},    {"DINT", 4},  {"USINT", 5},
      {"UINT", 6},  {"UDINT", 7},   {"REAL", 8},   {"LREAL", 17}, {"LINT", 21}, {"ULINT", 27},
      {"BYTE", 30}, {"WORD", 31},   {"DWORD", 32}};
  for (const auto& [text, code] : kTypes)
    if (name == text) return code;
  return 0;
}

// Calls f for each variable that lies in the slave's part of the input or output image, in the
// order of the configuration. Counting and listing both go through it, so the number from the one
// is the capacity the other needs while the configuration stays the same. f runs under the
// master's lock.
template <typename F>
uint32_t forVariables(Master& m, eECM_AddressType type, uint16_t address, uint32_t direction, F f) {
  if (!validAddressType(type) || direction > 1) return ECM_E_INVALID_PARAMETER;
  int i = m.findSlave(type, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const auto& s = m.config().slaves[static_cast<size_t>(i)];
  // The image and the slave's bit range have to be chosen by the same direction, since input and
  // output offsets count separately.
  const auto& vars = direction == ECM_DIRECTION_INPUT ? m.config().inputs : m.config().outputs;
  uint32_t start = direction == ECM_DIRECTION_INPUT ? s.inBitStart : s.outBitStart;
  uint32_t len = direction == ECM_DIRECTION_INPUT ? s.inBitLength : s.outBitLength;
  // A variable must lie wholly inside the range. With start 16 and length 32, one of 8 bits at 40
  // ends at 48 and belongs to the slave; one at 44 ends at 52 and does not. A slave without data
  // in this direction has no variables.
  for (const auto& v : vars)
    if (len > 0 && v.bitOffs >= start && v.bitOffs + v.bitSize <= start + len) f(s, v);
  return ECM_S_OK;
}
}  // namespace

ECM_EXPORT ECM_UINT32 u32ECM_GetNumberOfVariables(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                                  ECM_UINT32 direction, ECM_UINT32* count) {
  ECM_MASTER(number);
  if (count == nullptr) return ECM_E_NULL_POINTER;
  uint32_t n = 0;
  uint32_t r = forVariables(m, addressType, address, direction, [&](const EniSlave&, const EniVariable&) { ++n; });
  // On failure the caller's count keeps its old value.
  if (ECM_SUCCEEDED(r)) *count = n;
  return r;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetVariableInfos(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                              ECM_UINT32 direction, rECM_VARIABLE_INFO* infos, ECM_UINT32 capacity,
                                              ECM_UINT32* count) {
  ECM_MASTER(number);
  if (infos == nullptr || count == nullptr) return ECM_E_NULL_POINTER;
  uint32_t n = 0;
  // The entries are gathered in a vector first, so the caller's array is either filled with the
  // complete list or not touched at all.
  bool overflow = false;
  std::vector<rECM_VARIABLE_INFO> out;
  uint32_t r = forVariables(m, addressType, address, direction, [&](const EniSlave& s, const EniVariable& v) {
    // With the capacity used up, the walk goes on but adds nothing more. A capacity equal to the
    // number of variables is enough, because the flag is set only by the variable after the last
    // free place.
    if (n >= capacity) {
      overflow = true;
      return;
    }
    rECM_VARIABLE_INFO i{};
    // The structure starts zeroed and the last byte is never copied to, so a long name is cut but
    // still ends with a zero.
    std::strncpy(i.szName, v.name.c_str(), sizeof i.szName - 1);
    i.u16StationAddress = s.station;
    i.u16DataType = coeDataType(v.dataType);
    i.u32BitOffset = v.bitOffs;
    i.u32BitSize = v.bitSize;
    i.u16Index = v.index;
    i.u8SubIndex = v.subIndex;
    i.u8Direction = static_cast<uint8_t>(direction);
    out.push_back(i);
    ++n;
  });
  if (ECM_FAILED(r)) return r;
  if (overflow) return ECM_E_BUFFER_TOO_SMALL;
  std::memcpy(infos, out.data(), out.size() * sizeof(rECM_VARIABLE_INFO));
  *count = n;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetDiagnosisImagePtr(ECM_UINT32 number, ECM_UINT8** image) {
  ECM_MASTER(number);
  if (image == nullptr) return ECM_E_NULL_POINTER;
  // An unconfigured master has no valid image to hand out. The caller reads the returned memory
  // later, outside the lock, which makes the pointer's lifetime the caller's concern.
  if (!m.configured()) return ECM_E_NOT_CONFIGURED;
  *image = m.diagnosis.data();  // valid until the next configuration
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetDiagnosisImageSize(ECM_UINT32 number, ECM_UINT32* size) {
  ECM_MASTER(number);
  if (size == nullptr) return ECM_E_NULL_POINTER;
  if (!m.configured()) return ECM_E_NOT_CONFIGURED;
  *size = static_cast<uint32_t>(m.diagnosis.size());
  return ECM_S_OK;
}

namespace {
// One master sync unit (id 0) for the whole image, checked by the working
// counters of the first logical output and input commands.
bool defaultUnit(Master& m, rECM_MSU_INFO& u) {
  // Without a configuration there is no unit, and u is left unset; callers must test the result
  // before they read it.
  if (!m.configured()) return false;
  u = rECM_MSU_INFO{};
  u.u16Id = 0;
  u.u32InputOffset = 0;
  u.bo32HasInputs = m.config().inputSize;
  u.u32OutputOffset = 0;
  u.bo32HasOutputs = m.config().outputSize;
  // 0xFFFF stands for "no such command". The search below also uses it to recognise that nothing
  // has been found yet.
  u.u16InWkcStateBit = 0xFFFF;
  u.u16OutWkcStateBit = 0xFFFF;
  uint16_t n = 0;
  for (const auto& f : m.config().frames)
    for (const auto& c : f.cmds) {
      // The bit is the position of the command counted through all frames, logical or not. With a
      // register read at 0 and a combined logical read and write at 1, both bits become 1; with
      // separate commands at 1 and 2 they differ. Only the first match counts.
      if (ecat::isLogical(c.cmd) && ecat::readsData(c.cmd) && u.u16InWkcStateBit == 0xFFFF) u.u16InWkcStateBit = n;
      if (ecat::isLogical(c.cmd) && ecat::writesData(c.cmd) && u.u16OutWkcStateBit == 0xFFFF) u.u16OutWkcStateBit = n;
      // Counts every command, also those that matched nothing, so the numbers stay positions in
      // the whole list. It runs on from frame to frame.
      ++n;
    }
  return true;
}
}  // namespace

ECM_EXPORT ECM_UINT32 u32ECM_GetNumMasterSyncUnits(ECM_UINT32 number, ECM_UINT32* count) {
  ECM_MASTER(number);
  if (count == nullptr) return ECM_E_NULL_POINTER;
  *count = m.configured() ? 1 : 0;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetMasterSyncUnitInfos(ECM_UINT32 number, rECM_MSU_INFO* infos, ECM_UINT32 capacity,
                                                    ECM_UINT32* count) {
  ECM_MASTER(number);
  if (infos == nullptr || count == nullptr) return ECM_E_NULL_POINTER;
  rECM_MSU_INFO u;
  // An unconfigured master answers with zero units and success. This comes before the capacity
  // test, so a capacity of 0 is no error in that case.
  if (!defaultUnit(m, u)) {
    *count = 0;
    return ECM_S_OK;
  }
  if (capacity < 1) return ECM_E_BUFFER_TOO_SMALL;
  infos[0] = u;
  *count = 1;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetMasterSyncUnitInfo(ECM_UINT32 number, ECM_UINT16 id, rECM_MSU_INFO* info) {
  ECM_MASTER(number);
  if (info == nullptr) return ECM_E_NULL_POINTER;
  rECM_MSU_INFO u;
  // Unit 0 is the only one. Asking for it before the configuration gives the same error as an
  // unknown id.
  if (id != 0 || !defaultUnit(m, u)) return ECM_E_INVALID_PARAMETER;
  *info = u;
  return ECM_S_OK;
}

// ---- hooks -----------------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_RegisterMasterEvents(ECM_UINT32 number, pfECM_MasterEventHook hook, void* context,
                                                  ECM_HANDLE* handle) {
  ECM_MASTER(number);
  return m.addEventHook(hook, context, handle);
}

ECM_EXPORT ECM_UINT32 u32ECM_UnregisterMasterEvents(ECM_UINT32 number, ECM_HANDLE handle) {
  ECM_MASTER(number);
  return m.removeEventHook(lock, handle);
}

ECM_EXPORT ECM_UINT32 u32ECM_SetTraceHook(pfECM_TraceHook hook, void* context) {
  // A context without a hook is refused. Two null pointers are passed on as they are. The hook
  // belongs to no single master, so no number is asked for.
  if (hook == nullptr && context != nullptr) return ECM_E_INVALID_PARAMETER;
  setTraceHook(hook, context);
  return ECM_S_OK;
}

// ---- mailbox transfers -----------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_MbxCreate(ECM_UINT32 number, ECM_HANDLE* handle) {
  ECM_MASTER(number);
  if (handle == nullptr) return ECM_E_NULL_POINTER;
  // Created handles count until they are deleted, with or without a request on them. A caller that
  // forgets to delete them runs into this limit at 256.
  if (m.handles.size() >= 256) return ECM_E_QUEUE_FULL;
  // Numbers are taken in ascending order rather than reused, so the handle of a deleted entry does
  // not at once name a new one.
  ECM_HANDLE h = m.nextHandle++;
  // Null marks a handle without a request: u32ECM_MbxSendRequest accepts it, and
  // u32ECM_MbxReceiveResponse answers ECM_E_INVALID_HANDLE.
  m.handles[h] = nullptr;
  *handle = h;
  return ECM_S_OK;
}

// Translates a request block into a transfer and starts it without waiting. The caller polls
// u32ECM_MbxReceiveResponse on the same handle for the outcome. Each kind of block is checked by
// its exact size before it is read, and the payload is copied, so the caller may reuse its memory
// after the return.
ECM_EXPORT ECM_UINT32 u32ECM_MbxSendRequest(ECM_UINT32 number, ECM_HANDLE handle, const rECM_MBX_DESCRIPTOR* request,
                                            const void* data, ECM_UINT32 dataLength) {
  ECM_MASTER(number);
  auto it = m.handles.find(handle);
  if (it == m.handles.end()) return ECM_E_INVALID_HANDLE;
  if (request == nullptr || request->pvBlock == nullptr) return ECM_E_NULL_POINTER;
  // A handle carries one transfer at a time. A finished one may be replaced, and its result is
  // then gone.
  if (it->second && !it->second->done) return ECM_E_BUSY;
  // A fresh transfer for each request: an earlier one may still be referenced elsewhere and must
  // not be changed under its holder.
  auto t = std::make_shared<MbxTransfer>();
  uint32_t addressType, timeoutMs;
  uint16_t address;
  switch (request->u32Kind) {
    case ECM_MBX_COE_DOWNLOAD_REQ: {
      if (request->u32BlockSize != sizeof(rECM_MBX_COE_DOWNLOAD_REQ)) return ECM_E_INVALID_SIZE;
      rECM_MBX_COE_DOWNLOAD_REQ b;
      // The block is copied out rather than read through a cast pointer, so it may lie at any
      // alignment.
      std::memcpy(&b, request->pvBlock, sizeof b);
      if (data == nullptr || dataLength == 0) return ECM_E_INVALID_PARAMETER;
      addressType = b.u32AddressType;
      address = b.u16Address;
      timeoutMs = b.u32TimeoutMs;
      t->kind = MbxKind::CoeDownload;
      t->index = b.u16Index;
      t->subIndex = b.u8SubIndex;
      t->completeAccess = b.bo32CompleteAccess != 0;
      t->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + dataLength);
      t->event = eECM_MasterEvent_MBX_COE_DOWNLOAD;
      break;
    }
    case ECM_MBX_COE_UPLOAD_REQ: {
      if (request->u32BlockSize != sizeof(rECM_MBX_COE_UPLOAD_REQ)) return ECM_E_INVALID_SIZE;
      rECM_MBX_COE_UPLOAD_REQ b;
      std::memcpy(&b, request->pvBlock, sizeof b);
      addressType = b.u32AddressType;
      address = b.u16Address;
      timeoutMs = b.u32TimeoutMs;
      t->kind = MbxKind::CoeUpload;
      t->index = b.u16Index;
      t->subIndex = b.u8SubIndex;
      t->completeAccess = b.bo32CompleteAccess != 0;
      // Upload data is held in the transfer; the caller's buffer is given only when the response
      // is fetched.
      t->bufferSize = b.u32BufferSize;
      t->event = eECM_MasterEvent_MBX_COE_UPLOAD;
      break;
    }
    case ECM_MBX_SOE_WRITE_REQ:
    case ECM_MBX_SOE_READ_REQ: {
      bool read = request->u32Kind == ECM_MBX_SOE_READ_REQ;
      // Read and write share one branch but have blocks of their own, so the expected size depends
      // on the kind.
      if (request->u32BlockSize != (read ? sizeof(rECM_MBX_SOE_READ_REQ) : sizeof(rECM_MBX_SOE_WRITE_REQ)))
        return ECM_E_INVALID_SIZE;
      rECM_MBX_SOE_READ_REQ b{};
      // The write block is copied into the structure of the read block, whose leading fields
      // match. This needs the write block to be no larger than the read block; what it does not
      // cover stays 0.
      std::memcpy(&b, request->pvBlock, request->u32BlockSize);
      addressType = b.u32AddressType;
      address = b.u16Address;
      if (read) {
        timeoutMs = b.u32TimeoutMs;
        t->bufferSize = b.u32BufferSize;
      } else {
        timeoutMs = b.u32BufferSize;  // the write block has the time-out where the read block has the size
        // The 1024-byte limit is the same as in the blocking u32ECM_SoeWrite.
        if (data == nullptr || dataLength == 0 || dataLength > 1024) return ECM_E_INVALID_PARAMETER;
        t->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + dataLength);
      }
      // The drive number has three bits in the SoE header, so 7 is the highest that can be sent.
      if (b.u8DriveNo > 7) return ECM_E_INVALID_PARAMETER;
      t->kind = read ? MbxKind::SoeRead : MbxKind::SoeWrite;
      t->driveNo = b.u8DriveNo;
      t->elements = b.u8ElementFlags;
      t->idn = b.u16Idn;
      t->event = read ? eECM_MasterEvent_MBX_SOE_READ : eECM_MasterEvent_MBX_SOE_WRITE;
      break;
    }
    case ECM_MBX_FOE_WRITE_REQ:
    case ECM_MBX_FOE_READ_REQ: {
      bool write = request->u32Kind == ECM_MBX_FOE_WRITE_REQ;
      if (request->u32BlockSize != (write ? sizeof(rECM_MBX_FOE_REQ) : sizeof(rECM_MBX_FOE_UPLOAD_REQ)))
        return ECM_E_INVALID_SIZE;
      // the two blocks share their fields up to the password
      rECM_MBX_FOE_UPLOAD_REQ b{};
      // Address, file name and password can be read from this structure for both kinds. What
      // follows the password differs and is corrected for a write just below.
      std::memcpy(&b, request->pvBlock, request->u32BlockSize);
      if (write) {
        // The write block is read once more by its own type, because its time-out lies at another
        // offset than in the read block. The size field is cleared since it holds bytes that mean
        // something else there.
        rECM_MBX_FOE_REQ w;
        std::memcpy(&w, request->pvBlock, sizeof w);
        b.u32MaxSize = 0;
        b.u32TimeoutMs = w.u32TimeoutMs;
      }
      // The name has to end inside its field: without a zero byte, building the string would run
      // on into the next fields. An empty name is refused as well.
      const char* end = static_cast<const char*>(std::memchr(b.szFileName, 0, sizeof b.szFileName));
      if (end == nullptr || end == b.szFileName) return ECM_E_INVALID_PARAMETER;
      addressType = b.u32AddressType;
      address = b.u16Address;
      timeoutMs = b.u32TimeoutMs;
      t->kind = write ? MbxKind::FoeWrite : MbxKind::FoeRead;
      t->fileName.assign(b.szFileName, static_cast<size_t>(end - b.szFileName));
      t->password = b.u32Password;
      if (write) {
        if (data == nullptr || dataLength == 0 || dataLength > kMaxFoeFile) return ECM_E_INVALID_PARAMETER;
        t->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + dataLength);
      } else {
        // The file size is not known beforehand, so the general limit is set here. The caller's
        // own buffer is compared when the finished file is fetched.
        t->bufferSize = kMaxFoeFile;
      }
      break;
    }
    default:
      return ECM_E_INVALID_PARAMETER;
  }
  // Common to all kinds, and only possible here: the branches above have filled in the address
  // from blocks of different layouts.
  if (!validAddressType(static_cast<eECM_AddressType>(addressType))) return ECM_E_INVALID_PARAMETER;
  int slave = m.findSlave(static_cast<eECM_AddressType>(addressType), address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  t->slave = static_cast<size_t>(slave);
  t->raiseEvent = true;
  // A time-out of 0 means the master's default here, unlike in the blocking calls, where it fails
  // at once with ECM_E_TIMEOUT. The deadline lies on the transfer, since no caller waits for it.
  t->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs ? timeoutMs : m.mbxTimeoutMs);
  uint32_t r = m.startTransfer(t);
  if (ECM_FAILED(r)) return r;
  // The handle takes the transfer only after it has started. If the start is refused, the handle
  // keeps what it had, including an earlier result.
  it->second = t;
  return ECM_S_OK;
}

// Polls a request sent with u32ECM_MbxSendRequest and never waits. Fetching does not use up the
// result: it stays on the handle until a new request or u32ECM_MbxDelete, so a call that failed
// with ECM_E_BUFFER_TOO_SMALL can be repeated with a larger buffer.
ECM_EXPORT ECM_UINT32 u32ECM_MbxReceiveResponse(ECM_UINT32 number, ECM_HANDLE handle, rECM_MBX_DESCRIPTOR* response,
                                                void* buffer, ECM_UINT32 bufferSize, ECM_UINT32* receivedLength) {
  ECM_MASTER(number);
  auto it = m.handles.find(handle);
  if (it == m.handles.end()) return ECM_E_INVALID_HANDLE;
  if (response == nullptr) return ECM_E_NULL_POINTER;
  auto t = it->second;
  if (!t) return ECM_E_INVALID_HANDLE;  // no request sent on this handle
  if (t->kind == MbxKind::FoeWrite || t->kind == MbxKind::FoeRead) {
    bool write = t->kind == MbxKind::FoeWrite;
    // FoE uses one progress descriptor for the pending and the finished transfer alike, so callers
    // need not switch the kind at the end.
    if (response->u32Kind != (write ? ECM_MBX_FOE_WRITE_PROGRESS : ECM_MBX_FOE_READ_PROGRESS))
      return ECM_E_INVALID_PARAMETER;
    // The progress is written before the test for completion, so a caller that gets ECM_E_PENDING
    // can still show how far it is. A missing or too small block is no error; it is only left
    // unfilled.
    if (response->pvBlock != nullptr && response->u32BlockSize >= sizeof(rECM_MBX_FOE_PROGRESS)) {
      rECM_MBX_FOE_PROGRESS pr{};
      pr.u32TransferredBytes = static_cast<uint32_t>(write ? t->offset : t->data.size());
      // A write knows its size from the start: 512 of 1000 bytes show as 512 and 1000. The size of
      // a file being read is known only at its end, so until then it is reported as 0.
      pr.u32FileSizeBytes = write ? static_cast<uint32_t>(t->data.size()) : (t->done ? static_cast<uint32_t>(t->data.size()) : 0);
      pr.u32RequestedBytes = pr.u32FileSizeBytes;
      std::strncpy(pr.acBusyComment, t->done ? "done" : "busy", sizeof pr.acBusyComment - 1);
      std::memcpy(response->pvBlock, &pr, sizeof pr);
    }
    if (!t->done) return ECM_E_PENDING;
    // A write has nothing to copy, so buffer and length are not needed for it and may be null.
    if (ECM_FAILED(t->result) || write) return t->result;
    if (receivedLength == nullptr || buffer == nullptr) return ECM_E_NULL_POINTER;
    if (t->data.size() > bufferSize) return ECM_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, t->data.data(), t->data.size());
    *receivedLength = static_cast<uint32_t>(t->data.size());
    return t->result;
  }
  // u32ECM_MbxSendRequest puts CoE, SoE and FoE transfers on a handle, and FoE has returned above.
  // That leaves four kinds, with SoE write as the last branch.
  uint32_t expected = t->kind == MbxKind::CoeUpload    ? ECM_MBX_COE_UPLOAD_RSP
                      : t->kind == MbxKind::CoeDownload ? ECM_MBX_COE_DOWNLOAD_RSP
                      : t->kind == MbxKind::SoeRead     ? ECM_MBX_SOE_READ_RSP
                                                        : ECM_MBX_SOE_WRITE_RSP;
  if (response->u32Kind != expected) return ECM_E_INVALID_PARAMETER;
  if (!t->done) return ECM_E_PENDING;
  bool soe = t->kind == MbxKind::SoeRead || t->kind == MbxKind::SoeWrite;
  if (response->pvBlock != nullptr) {
    // Filled in before the result is tested, so the caller gets the SDO abort code together with
    // the failure. For SoE the byte holds the element flags, and 0 if the transfer failed.
    if (soe && response->u32BlockSize >= 1) {
      static_cast<uint8_t*>(response->pvBlock)[0] = ECM_SUCCEEDED(t->result) ? t->elements : 0;
    } else if (!soe && response->u32BlockSize >= 4) {
      std::memcpy(response->pvBlock, &t->abortCode, 4);
    }
  }
  if (ECM_FAILED(t->result)) return t->result;
  if (t->kind == MbxKind::CoeUpload || t->kind == MbxKind::SoeRead) {
    // An empty answer is valid and needs no buffer, but the length is still reported as 0. A
    // download or a write does not come here and leaves both arguments alone.
    if (receivedLength == nullptr || (buffer == nullptr && !t->data.empty())) return ECM_E_NULL_POINTER;
    if (t->data.size() > bufferSize) return ECM_E_BUFFER_TOO_SMALL;
    if (!t->data.empty()) std::memcpy(buffer, t->data.data(), t->data.size());
    *receivedLength = static_cast<uint32_t>(t->data.size());
  }
  return t->result;
}

ECM_EXPORT ECM_UINT32 u32ECM_MbxDelete(ECM_UINT32 number, ECM_HANDLE handle) {
  ECM_MASTER(number);
  auto it = m.handles.find(handle);
  if (it == m.handles.end()) return ECM_E_INVALID_HANDLE;
  // A running transfer is only marked, not waited for. Erasing the entry drops the handle's
  // reference; any other holder of the shared transfer still finds the mark.
  if (it->second && !it->second->done) it->second->cancelled = true;
  m.handles.erase(it);
  return ECM_S_OK;
}

// ---- statistics --------------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveStatisticsEx1(ECM_UINT32 number, eECM_AddressType addressType,
                                                   ECM_UINT16 address, rECM_SLAVE_STATISTICS* statistics) {
  ECM_MASTER(number);
  if (statistics == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  const int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const auto& rt = m.slaves()[static_cast<size_t>(i)];
  // The counters are those gathered earlier; this call sends nothing.
  // u32ECM_ForceSlaveStatisticsCollection asks for new ones.
  const uint8_t* r = rt.errorRegisters;  // as collected from 0x0300..0x0313
  rECM_SLAVE_STATISTICS out{};
  out.u16CounterWord = rt.collections;
  out.u8CounterByte1 = r[0x0C];  // processing unit errors
  out.u8CounterByte2 = r[0x0D];  // PDI errors
  for (int port = 0; port < 4; ++port) {
    // Packs four counters for each port, taken from three register groups. For port 2 these are
    // 0x0304 and 0x0305, then 0x030A and 0x0312. The copy keeps them in this byte order whatever
    // the host's own order is.
    const uint8_t entry[4] = {r[2 * port], r[2 * port + 1], r[0x08 + port], r[0x10 + port]};
    std::memcpy(&out.au32PortEntries[port], entry, 4);
  }
  *statistics = out;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_ResetSlaveStatistics(ECM_UINT32 number) {
  ECM_MASTER(number);
  // Without a configuration there are no counters to clear, and the call still succeeds; forcing a
  // collection in the same state is an error.
  if (m.configured()) m.resetSlaveStatistics();
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveStatisticsPeriod(ECM_UINT32 number, ECM_UINT32* periodMs) {
  ECM_MASTER(number);
  if (periodMs == nullptr) return ECM_E_NULL_POINTER;
  *periodMs = m.slaveStatsPeriodMs;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_SetSlaveStatisticsPeriod(ECM_UINT32 number, ECM_UINT32 periodMs) {
  ECM_MASTER(number);
  m.slaveStatsPeriodMs = periodMs;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_ForceSlaveStatisticsCollection(ECM_UINT32 number, ECM_UINT32) {
  ECM_MASTER(number);
  if (!m.configured()) return ECM_E_NOT_CONFIGURED;
  m.collectSlaveStatistics();
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetFrameStatistics(ECM_UINT32 number, rECM_FRAME_STATISTICS* statistics) {
  ECM_MASTER(number);
  if (statistics == nullptr) return ECM_E_NULL_POINTER;
  *statistics = m.frameStats;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_ResetFrameStatistics(ECM_UINT32 number, ECM_UINT32 flags) {
  ECM_MASTER(number);
  // The structure is treated as 13 consecutive 32-bit words, and bit i of the flags clears word i:
  // 0x5 clears the words 0 and 2. Changing the order of its fields changes what the flags mean;
  // higher bits have no effect.
  uint32_t* w = reinterpret_cast<uint32_t*>(&m.frameStats);
  for (int i = 0; i < 13; ++i)
    if (flags & (1u << i)) w[i] = 0;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetMailboxStatistics(ECM_UINT32 number, rECM_MAILBOX_STATISTICS* statistics) {
  ECM_MASTER(number);
  if (statistics == nullptr) return ECM_E_NULL_POINTER;
  *statistics = m.mbxStats;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_ResetMailboxStatistics(ECM_UINT32 number, ECM_UINT64 flags) {
  ECM_MASTER(number);
  // bit 8 * protocol + word
  for (int p = 0; p < 8; ++p) {
    // Each protocol has eight words, and together they use all 64 flag bits. Bit 26 is protocol 3,
    // word 2. The constant has to be 64 bits wide, since the shift goes up to 63.
    uint32_t* w = reinterpret_cast<uint32_t*>(&m.mbxStats.arProtocol[p]);
    for (int i = 0; i < 8; ++i)
      if (flags & (1ull << (8 * p + i))) w[i] = 0;
  }
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetBusLoadStatistics(ECM_UINT32 number, rECM_BUS_LOAD_STATISTICS* statistics) {
  ECM_MASTER(number);
  if (statistics == nullptr) return ECM_E_NULL_POINTER;
  *statistics = m.busLoad;
  return ECM_S_OK;
}

// ---- slaves ----------------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_GetNumConfiguredSlaves(ECM_UINT32 number, ECM_UINT32* count) {
  ECM_MASTER(number);
  if (count == nullptr) return ECM_E_NULL_POINTER;
  *count = m.configured() ? static_cast<uint32_t>(m.config().slaves.size()) : 0;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetNumConfiguredMailboxSlaves(ECM_UINT32 number, ECM_UINT32* count) {
  ECM_MASTER(number);
  if (count == nullptr) return ECM_E_NULL_POINTER;
  uint32_t n = 0;
  // The test comes first because the configuration may be read only when there is one; without it
  // the count is 0.
  if (m.configured())
    for (const auto& s : m.config().slaves) n += s.hasMailbox() ? 1 : 0;
  *count = n;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetNumConnectedSlaves(ECM_UINT32 number, ECM_UINT32* count) {
  ECM_MASTER(number);
  if (count == nullptr) return ECM_E_NULL_POINTER;
  *count = m.connectedSlaves();
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetNumConnectedDcSlaves(ECM_UINT32 number, ECM_UINT32* count) {
  ECM_MASTER(number);
  if (count == nullptr) return ECM_E_NULL_POINTER;
  uint32_t n = 0;  // configured for DC and answering its DC registers
  // Configuration and run-time data are two lists with the same index. The test for a
  // configuration stands in the loop condition, so neither list is indexed without one.
  for (size_t i = 0; m.configured() && i < m.slaves().size(); ++i)
    n += m.config().slaves[i].dcActive && m.slaves()[i].dcSeen ? 1 : 0;
  *count = n;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetTopologyStatus(ECM_UINT32 number, ECM_UINT32* state, ECM_UINT32* detail) {
  ECM_MASTER(number);
  if (state == nullptr || detail == nullptr) return ECM_E_NULL_POINTER;
  // state: 0 as configured, 1 slaves missing; detail: the number of slaves that answer
  uint32_t configured = m.configured() ? static_cast<uint32_t>(m.config().slaves.size()) : 0;
  *state = m.connectedSlaves() < configured ? 1 : 0;
  *detail = m.connectedSlaves();
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveConfigInfo(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                                rECM_SLAVE_CONFIG_INFO* info) {
  ECM_MASTER(number);
  if (info == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const auto& s = m.config().slaves[static_cast<size_t>(i)];
  rECM_SLAVE_CONFIG_INFO r{};
  // Auto-increment addresses count down from 0: the slave at index 0 gets 0, index 1 gets 0xFFFF
  // and index 2 gets 0xFFFE. The cast cuts 0x10000 to 0.
  r.u16AutoIncAddress = static_cast<uint16_t>(0x10000 - i);
  r.u16StationAddress = s.station;
  r.u32SlaveIndex = static_cast<uint32_t>(i);
  r.u32Flags = s.hasMailbox() ? 1 : 0;
  r.rIdentity = {s.vendorId, s.productCode, s.revision, s.serial};
  // The zeroed structure supplies the terminator for a name that is cut.
  std::strncpy(r.szName, s.name.c_str(), sizeof r.szName - 1);
  r.u32MailboxProtocols = s.protocols;
  r.rMbxOut = {s.mbxOutStart, 0, s.mbxOutSize};
  r.rMbxIn = {s.mbxInStart, 0, s.mbxInSize};
  for (int k = 0; k < 4; ++k) {
    // An offset of 0xFFFFFFFF marks an unused entry, because 0 is a valid offset. Only the first
    // of the four can be filled below.
    r.arOutputs[k] = {0xFFFFFFFFu, 0};
    r.arInputs[k] = {0xFFFFFFFFu, 0};
  }
  // The image ranges are kept in bits and reported in bytes: start 16 with 12 bits becomes offset
  // 2 and length 2, the length being rounded up.
  if (s.outBitLength) r.arOutputs[0] = {s.outBitStart / 8, (s.outBitLength + 7) / 8};
  if (s.inBitLength) r.arInputs[0] = {s.inBitStart / 8, (s.inBitLength + 7) / 8};
  r.abyFlags272[2] = s.dcActive ? 1 : 0;
  // Sync0 needs both DC operation and a cycle time other than 0.
  r.abyFlags272[6] = s.dcActive && s.dcCycle0 != 0 ? 1 : 0;  // Sync0 used
  r.u32DcCycleTime0 = s.dcCycle0;
  r.u32DcCycleTime1 = s.dcCycle1;
  r.u32DcSync0ShiftTime = s.dcShift0;
  *info = r;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveOnlineInfo(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                                rECM_SLAVE_ONLINE_INFO* info) {
  ECM_MASTER(number);
  if (info == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const auto& s = m.config().slaves[static_cast<size_t>(i)];
  const auto& rt = m.slaves()[static_cast<size_t>(i)];
  rECM_SLAVE_ONLINE_INFO r{};
  r.u16AutoIncAddress = static_cast<uint16_t>(0x10000 - i);
  r.u16StationAddress = s.station;
  r.u16AlStatusCode = rt.alStatusCode;
  r.u32SlaveIndex = static_cast<uint32_t>(i);
  r.rIdentity = {s.vendorId, s.productCode, s.revision, s.serial};
  // The lower four bits are the state; the error indication in bit 4 is left out. The status code
  // above tells what went wrong.
  r.u8State = static_cast<uint8_t>(rt.alStatus & 0x0F);
  r.u8RequestedState = rt.requested;
  // A state of 0 is not a valid EtherCAT state, so it serves as the sign that the slave has not
  // answered.
  r.u8Present = (rt.alStatus & 0x0F) != 0 ? 1 : 0;
  // The DC values are filled only if the slave is configured for DC and its registers have been
  // read. Otherwise they and their flags stay 0.
  if (s.dcActive && rt.dcSeen) {
    r.u32DcValue0 = rt.dcSystemTime;
    r.u32DcValue1 = rt.dcOffset;
    r.u32DcValue2 = rt.dcDelay;
    r.abyFlags76[0] = 1;
    // Both low bits of the activation are needed: 0x03 gives 1, while 0x01 alone gives 0.
    r.abyFlags76[1] = (rt.dcActivation & 0x03) == 0x03 ? 1 : 0;
    bool first = true;  // the first DC slave in bus order is the reference clock
    // One earlier slave configured for DC is enough to clear the flag, and it then stays cleared.
    // The configuration decides, not whether that earlier slave answers.
    for (int k = 0; k < i; ++k) first = first && !m.config().slaves[static_cast<size_t>(k)].dcActive;
    r.abyFlags76[2] = first ? 1 : 0;
  }
  *info = r;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveState(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                           ECM_UINT16* current, ECM_UINT16* requested) {
  ECM_MASTER(number);
  if (current == nullptr || requested == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  // Only the state bits are returned, so a slave in SAFEOP with an error reads as 4.
  // u32ECM_GetSlaveStatus also gives the error bit and the code.
  const auto& rt = m.slaves()[static_cast<size_t>(i)];
  *current = rt.alStatus & 0x0F;
  *requested = rt.requested;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_SetSlaveState(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                           eECM_State state, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  if (!m.configured()) return ECM_E_NOT_CONFIGURED;
  const int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  // The request is only entered here. Its progress is followed through the slave's stateResult,
  // which the wait below watches.
  const uint32_t r = m.requestSlaveState(static_cast<size_t>(i), static_cast<uint8_t>(state));
  if (ECM_FAILED(r) || timeoutMs == 0) return r;  // 0: requested, carried by the next cycles
  // Looked up afresh after each wake: a new configuration replaces the slaves.
  const auto index = static_cast<size_t>(i);
  // The index is kept instead of a reference, because the wait releases the lock and the list may
  // have been replaced by then. A shorter list ends the wait with ECM_E_NOT_CONFIGURED.
  auto result = [&] { return index < m.slaves().size() ? m.slaves()[index].stateResult : ECM_E_NOT_CONFIGURED; };
  m.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return result() != ECM_E_PENDING; });
  // The result is read again after the wait, so one that came at the last moment still counts. A
  // time-out does not take the request back.
  return result() == ECM_E_PENDING ? ECM_E_TIMEOUT : result();
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSlaveStatus(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                            ECM_UINT32* status) {
  ECM_MASTER(number);
  if (status == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  // For example, AL status 0x14 with code 0x001B gives 0x001B0014: the lower half has the state
  // and the error bit, the upper half the reason.
  const auto& rt = m.slaves()[static_cast<size_t>(i)];
  *status = rt.alStatus | (static_cast<uint32_t>(rt.alStatusCode) << 16);  // AL status, AL status code above
  return ECM_S_OK;
}

namespace ecm {
namespace {
// Queues one datagram and blocks until it has come back. The caller holds the lock, which the wait
// releases so that the cycles can carry the datagram. Success needs a working counter above 0.
// Register and EEPROM access both build on it.
uint32_t blockingDatagram(Master& m, std::unique_lock<std::mutex>& lock, uint8_t cmd, uint32_t address,
                          std::vector<uint8_t> data, uint32_t timeoutMs, std::vector<uint8_t>* answer) {
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  // Shared with the callback, which may still run after this function has given up and returned; a
  // local variable would be gone by then.
  auto job = std::make_shared<DatagramJob>();
  AcyclicRequest r;
  r.cmd = cmd;
  r.address = address;
  r.data = std::move(data);
  Master* mp = &m;
  // A null view means that the datagram ended without an answer. The caller is woken all the same,
  // and the working counter stays at 0.
  r.done = [job, mp](const ecat::DatagramView* d) {
    job->done = true;
    if (d) {
      job->wkc = d->wkc;
      // The bytes are copied because the view only points to data that it does not own.
      job->data.assign(d->data, d->data + d->length);
    }
    mp->cv.notify_all();
  };
  // If the queue refuses the request there is nothing to wait for, and the reason is passed on.
  uint32_t q = m.queueAcyclic(std::move(r));
  if (ECM_FAILED(q)) return q;
  if (!m.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return job->done; })) return ECM_E_TIMEOUT;
  if (job->wkc == 0) return ECM_E_UNKNOWN_SLAVE;  // nobody answered
  if (answer) *answer = job->data;
  return ECM_S_OK;
}
}  // namespace
}  // namespace ecm

ECM_EXPORT ECM_UINT32 u32ECM_ReadSlaveRegister(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                               ECM_UINT16 registerOffset, void* buffer, ECM_UINT32 size,
                                               ECM_UINT32* bytesRead, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (buffer == nullptr || bytesRead == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  // One call is one datagram. Larger areas have to be read in several calls, as this function does
  // not split them.
  if (size == 0 || size > ecat::kMaxDatagramData) return ECM_E_INVALID_SIZE;
  int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  // The station address goes into the lower 16 bits and the register into the upper ones: station
  // 0x03E9 and register 0x0130 give 0x013003E9. A slave given by its position is also addressed by
  // its configured station address.
  uint32_t a = m.config().slaves[static_cast<size_t>(i)].station | (static_cast<uint32_t>(registerOffset) << 16);
  std::vector<uint8_t> answer;
  // The length of the zeroed data sets how many bytes the slave is asked for.
  uint32_t r = blockingDatagram(m, lock, ecat::FPRD, a, std::vector<uint8_t>(size, 0), timeoutMs, &answer);
  if (ECM_FAILED(r)) return r;
  // The smaller of the two sizes is copied, so an answer of unexpected length cannot write past
  // the caller's buffer; the reported number follows it.
  std::memcpy(buffer, answer.data(), std::min<size_t>(answer.size(), size));
  *bytesRead = static_cast<uint32_t>(std::min<size_t>(answer.size(), size));
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_WriteSlaveRegister(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                                ECM_UINT16 registerOffset, const void* data, ECM_UINT32 size,
                                                ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (data == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  if (size == 0 || size > ecat::kMaxDatagramData) return ECM_E_INVALID_SIZE;
  int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  uint32_t a = m.config().slaves[static_cast<size_t>(i)].station | (static_cast<uint32_t>(registerOffset) << 16);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Without an answer buffer only the working counter matters. Success means that the write was
  // processed by the slave, not that it had an effect there.
  return blockingDatagram(m, lock, ecat::FPWR, a, std::vector<uint8_t>(p, p + size), timeoutMs, nullptr);
}

namespace {
// One command of a slave controller's EEPROM interface (0x0502): control,
// word address and, for a write, the word in one write; then status and
// data read back until the busy bit 15 clears. Carried by the cycles, within
// the caller's deadline.
uint32_t siiAccess(Master& m, std::unique_lock<std::mutex>& lock, uint16_t station, bool write, uint32_t word,
                   uint16_t value, Clock::time_point deadline, uint16_t out[4]) {
  // The time left for the next datagram. All steps share one deadline, and a rest below one
  // millisecond counts as 0, which blockingDatagram answers with ECM_E_TIMEOUT. This is also what
  // ends the polling if the busy bit never clears.
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms > 0 ? static_cast<uint32_t>(ms) : 0u;
  };
  // Control takes 2 bytes, the word address 4 and the word to write 2 more. A read leaves out the
  // last part and sends 6 bytes.
  std::vector<uint8_t> request(write ? 8 : 6, 0);
  ecat::wr16(request.data(), write ? 0x0201 : 0x0100);
  ecat::wr32(request.data() + 2, word);
  if (write) ecat::wr16(request.data() + 6, value);
  const uint32_t reg = station | (0x0502u << 16);
  uint32_t r = blockingDatagram(m, lock, ecat::FPWR, reg, std::move(request), left(), nullptr);
  if (ECM_FAILED(r)) return r;
  std::vector<uint8_t> answer;
  do {
    answer.clear();
    // Reads 2 bytes of status, 4 of address and 8 of data at once, so the data belongs to the same
    // moment as the cleared busy bit. Each turn of the loop is a datagram of its own.
    r = blockingDatagram(m, lock, ecat::FPRD, reg, std::vector<uint8_t>(14, 0), left(), &answer);
    if (ECM_FAILED(r)) return r;
    if (answer.size() < 14) return ECM_E_FAILED;
  } while ((ecat::rd16(answer.data()) & 0x8000) != 0);
  // Bits 11 to 14 are tested after the busy bit has cleared, as the outcome is not final before
  // that.
  if ((ecat::rd16(answer.data()) & 0x7800) != 0) return ECM_E_FAILED;  // EEPROM error
  // The data follows status and address, so word k lies at byte 6 + 2 * k and the last one ends at
  // byte 14. For a write, out is not touched and may be null.
  if (!write)
    for (int k = 0; k < 4; ++k) out[k] = ecat::rd16(answer.data() + 6 + 2 * k);
  return ECM_S_OK;
}

// The EEPROM's size in words from its size word (0x3E): (value + 1) * 64.
uint32_t siiWords(Master& m, std::unique_lock<std::mutex>& lock, uint16_t station, Clock::time_point deadline,
                  uint32_t* words) {
  uint16_t w[4] = {};
  const uint32_t r = siiAccess(m, lock, station, false, 0x3E, 0, deadline, w);
  // A size word of 15 gives (15 + 1) * 64 = 1024 words, that is 2 KiB. The largest word still fits
  // in 32 bits after the multiplication. On failure the caller's value is unchanged.
  if (ECM_SUCCEEDED(r)) *words = (static_cast<uint32_t>(w[0]) + 1u) * 64u;
  return r;
}
}  // namespace

ECM_EXPORT ECM_UINT32 u32ECM_ReadSlaveEeprom(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                             ECM_UINT16 wordOffset, ECM_UINT16* buffer, ECM_UINT32 wordCount,
                                             ECM_UINT32* wordsRead, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (buffer == nullptr || wordsRead == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  const int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const uint16_t station = m.config().slaves[static_cast<size_t>(i)].station;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  uint32_t size = 0;
  // The size is read from the EEPROM on each call, which costs one more access out of the caller's
  // time.
  uint32_t r = siiWords(m, lock, station, deadline, &size);
  if (ECM_FAILED(r)) return r;
  if (wordOffset >= size) return ECM_E_INVALID_PARAMETER;
  // A read past the end of the EEPROM gives the words up to its end.
  const uint32_t n = std::min<uint32_t>(wordCount, size - wordOffset);
  std::vector<uint16_t> words;
  words.reserve(n);
  // One access gives four words, so the offset moves in steps of 4. For 6 words there are two
  // accesses, and the inner condition drops the last two words of the second.
  for (uint32_t k = 0; k < n; k += 4) {
    uint16_t w[4] = {};
    if (ECM_FAILED(r = siiAccess(m, lock, station, false, wordOffset + k, 0, deadline, w))) return r;
    for (uint32_t j = 0; j < 4 && k + j < n; ++j) words.push_back(w[j]);
  }
  // The caller's buffer is filled only after all accesses have succeeded; a failure halfway leaves
  // it as it was. A count of 0 arrives here with nothing to copy.
  std::copy(words.begin(), words.end(), buffer);
  *wordsRead = n;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_WriteSlaveEeprom(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                              ECM_UINT16 wordOffset, const ECM_UINT16* words, ECM_UINT32 wordCount,
                                              ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (words == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  const int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const uint16_t station = m.config().slaves[static_cast<size_t>(i)].station;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  uint32_t size = 0;
  uint32_t r = siiWords(m, lock, station, deadline, &size);
  if (ECM_FAILED(r)) return r;
  if (static_cast<uint32_t>(wordOffset) + wordCount > size) return ECM_E_INVALID_SIZE;
  // Writing goes word by word, each with its own command and busy wait. If one fails, the words
  // before it are already in the EEPROM and the rest is not written; the caller is not told how
  // many there were.
  for (uint32_t k = 0; k < wordCount; ++k)
    if (ECM_FAILED(r = siiAccess(m, lock, station, true, wordOffset + k, words[k], deadline, nullptr))) return r;
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSrcMacAddress(ECM_UINT32 number, ECM_UINT8* mac) {
  ECM_MASTER(number);
  if (mac == nullptr) return ECM_E_NULL_POINTER;
  m.transport().mac(mac);
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetSystemTime(ECM_UINT32 number, ECM_UINT64* systemTimeNs) {
  ECM_MASTER(number);
  if (systemTimeNs == nullptr) return ECM_E_NULL_POINTER;
  *systemTimeNs = ecm::systemTimeNs();
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_GetDcmOnlineInfo(ECM_UINT32 number, rECM_DCM_ONLINE_INFO* info) {
  ECM_MASTER(number);
  if (info == nullptr) return ECM_E_NULL_POINTER;
  return ECM_E_NOT_SUPPORTED;
}

// ---- CoE ---------------------------------------------------------------------

ECM_EXPORT ECM_UINT32 u32ECM_CoeSdoUpload(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                          ECM_UINT16 index, ECM_UINT8 subIndex, ECM_BOOL completeAccess, void* buffer,
                                          ECM_UINT32 bufferLength, ECM_UINT32* receivedLength, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (buffer == nullptr || receivedLength == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  if (addressType == eECM_AddressType_STATION && address == 0) {  // the master's own dictionary
    auto it = m.masterOd.find((static_cast<uint32_t>(index) << 8) | subIndex);
    // A missing entry gives the error a slave's SDO abort would give, so callers can treat both
    // dictionaries alike.
    if (it == m.masterOd.end()) return ECM_E_SDO_ABORT;
    if (it->second.size() > bufferLength) return ECM_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, it->second.data(), it->second.size());
    *receivedLength = static_cast<uint32_t>(it->second.size());
    return ECM_S_OK;
  }
  int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  // Tested after the slave has been found, so a wrong address is reported as such even with a
  // time-out of 0. The master's own dictionary needs no time and has already been served.
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  auto t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::CoeUpload;
  t->slave = static_cast<size_t>(slave);
  t->index = index;
  t->subIndex = subIndex;
  t->completeAccess = completeAccess != 0;
  // The transfer knows the caller's size, and the received size is still compared with it before
  // the copy below.
  t->bufferSize = bufferLength;
  uint32_t r = waitTransfer(m, lock, t, timeoutMs);
  if (ECM_FAILED(r)) return r;
  if (t->data.size() > bufferLength) return ECM_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, t->data.data(), t->data.size());
  *receivedLength = static_cast<uint32_t>(t->data.size());
  return r;
}

ECM_EXPORT ECM_UINT32 u32ECM_CoeSdoDownload(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                            ECM_UINT16 index, ECM_UINT8 subIndex, ECM_BOOL completeAccess,
                                            const void* data, ECM_UINT32 dataLength, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (data == nullptr) return ECM_E_NULL_POINTER;
  // An SDO download without data is refused; an empty object cannot be written this way.
  if (dataLength == 0) return ECM_E_INVALID_SIZE;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  if (addressType == eECM_AddressType_STATION && address == 0) {
    if (dataLength > 1024) return ECM_E_INVALID_SIZE;
    auto* p = static_cast<const uint8_t*>(data);
    // An existing entry is replaced as a whole, and its length may change. The master's dictionary
    // keeps no types, so nothing is checked against an earlier value.
    m.masterOd[(static_cast<uint32_t>(index) << 8) | subIndex].assign(p, p + dataLength);
    return ECM_S_OK;
  }
  int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  auto t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::CoeDownload;
  t->slave = static_cast<size_t>(slave);
  t->index = index;
  t->subIndex = subIndex;
  t->completeAccess = completeAccess != 0;
  auto* p = static_cast<const uint8_t*>(data);
  // The data is copied into the transfer, which may outlive this call after a time-out, when the
  // caller's memory may already be gone.
  t->data.assign(p, p + dataLength);
  return waitTransfer(m, lock, t, timeoutMs);
}

#define ECM_SLAVE_SERVICE_NOT_CARRIED(number, addressType, address)                      \
  ECM_MASTER(number);                                                                    \
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;                    \
  if (m.findSlave(addressType, address) < 0) return ECM_E_UNKNOWN_SLAVE;                 \
  return ECM_E_NOT_SUPPORTED;

namespace {
// Sends one SDO information request and returns the raw answer for the three calls below, each of
// which knows its own format. The answer is set only on success.
uint32_t sdoInfo(Master& m, std::unique_lock<std::mutex>& lock, eECM_AddressType addressType, uint16_t address,
                 std::vector<uint8_t> request, uint32_t timeoutMs, std::vector<uint8_t>& answer) {
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  auto t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::CoeInfo;
  t->slave = static_cast<size_t>(slave);
  t->infoRequest = std::move(request);
  uint32_t r = waitTransfer(m, lock, t, timeoutMs);
  if (ECM_SUCCEEDED(r)) answer = t->data;
  return r;
}
}  // namespace

ECM_EXPORT ECM_UINT32 u32ECM_CoeGetOdList(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                          ECM_UINT32 listType, ECM_UINT16* entries, ECM_UINT32 maxCount,
                                          ECM_UINT32* count, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (entries == nullptr || count == nullptr) return ECM_E_NULL_POINTER;
  if (listType > 5) return ECM_E_INVALID_PARAMETER;
  std::vector<uint8_t> a;
  // The request starts with the operation code 1 and three bytes of 0, followed by the list type,
  // low byte first. The description calls use the codes 3 and 5 with the same four-byte start.
  uint32_t r = sdoInfo(m, lock, addressType, address,
                       {1, 0, 0, 0, static_cast<uint8_t>(listType), static_cast<uint8_t>(listType >> 8)}, timeoutMs, a);
  if (ECM_FAILED(r)) return r;
  if (a.size() < 2) return ECM_E_MAILBOX;
  // The first two bytes repeat the list type and are skipped; the rest are 16-bit indexes. An
  // answer of 12 bytes holds 5 of them. If maxCount is smaller, the list is cut without an error,
  // and count tells how many were stored.
  size_t n = std::min<size_t>((a.size() - 2) / 2, maxCount);
  for (size_t i = 0; i < n; ++i) entries[i] = ecat::rd16(a.data() + 2 + 2 * i);
  *count = static_cast<uint32_t>(n);
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_CoeGetObjectDescription(ECM_UINT32 number, eECM_AddressType addressType,
                                                     ECM_UINT16 address, ECM_UINT16 index, void* buffer,
                                                     ECM_UINT32 bufferLength, ECM_UINT32* length, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (buffer == nullptr || length == nullptr) return ECM_E_NULL_POINTER;
  std::vector<uint8_t> a;
  uint32_t r = sdoInfo(m, lock, addressType, address,
                       {3, 0, 0, 0, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)}, timeoutMs, a);
  if (ECM_FAILED(r)) return r;
  // The description is passed on undecoded. If it does not fit, nothing is copied, since a cut one
  // could not be told from a whole one.
  if (a.size() > bufferLength) return ECM_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, a.data(), a.size());
  *length = static_cast<uint32_t>(a.size());
  return ECM_S_OK;
}

ECM_EXPORT ECM_UINT32 u32ECM_CoeGetEntryDescription(ECM_UINT32 number, eECM_AddressType addressType,
                                                    ECM_UINT16 address, ECM_UINT16 index, ECM_UINT8 subIndex,
                                                    ECM_UINT8 valueInfo, void* buffer, ECM_UINT32 bufferLength,
                                                    ECM_UINT32* length, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (buffer == nullptr || length == nullptr) return ECM_E_NULL_POINTER;
  std::vector<uint8_t> a;
  // The object index goes out low byte first, then the subindex and the value info byte, which is
  // passed on unchecked for the slave to judge.
  uint32_t r = sdoInfo(m, lock, addressType, address,
                       {5, 0, 0, 0, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), subIndex, valueInfo},
                       timeoutMs, a);
  if (ECM_FAILED(r)) return r;
  if (a.size() > bufferLength) return ECM_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, a.data(), a.size());
  *length = static_cast<uint32_t>(a.size());
  return ECM_S_OK;
}
namespace {
// One expedited or segmented upload carried by the cycles, for the stack's
// own services that read a slave's dictionary.
uint32_t uploadLocked(Master& m, std::unique_lock<std::mutex>& lock, size_t slave, uint16_t index, uint8_t subIndex,
                      uint32_t bufferSize, std::vector<uint8_t>& out) {
  auto t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::CoeUpload;
  t->slave = slave;
  t->index = index;
  t->subIndex = subIndex;
  t->bufferSize = bufferSize;
  // The master's mailbox time-out is used because the calling service takes none from its caller.
  // Each upload gets the full time again.
  const uint32_t r = waitTransfer(m, lock, t, m.mbxTimeoutMs);
  if (ECM_FAILED(r)) return r;
  if (t->data.size() > bufferSize) return ECM_E_BUFFER_TOO_SMALL;
  out = t->data;
  return r;
}
}  // namespace

// Channel 0 is the device (0x1000), channel n the n-th entry of the module
// profile list (0xF010:n); both split into profile number (low word) and
// additional information (high word). The name is the device name (0x1008),
// empty when the slave has none.
ECM_EXPORT ECM_UINT32 u32ECM_CoeGetProfileChannelInfo(ECM_UINT32 number, eECM_AddressType addressType,
                                                      ECM_UINT16 address, ECM_UINT32 channel,
                                                      rECM_PROFILE_CHANNEL_INFO* info) {
  ECM_MASTER(number);
  if (info == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType) || channel > 255) return ECM_E_INVALID_PARAMETER;
  const int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  std::vector<uint8_t> type;
  const uint16_t index = channel == 0 ? 0x1000 : 0xF010;
  // The channel is at the same time the subindex: channel 0 reads 0x1000:00 and channel 3 reads
  // 0xF010:03. The limit of 255 above makes the cast lossless.
  uint32_t r = uploadLocked(m, lock, static_cast<size_t>(slave), index, static_cast<uint8_t>(channel), 4, type);
  if (ECM_FAILED(r)) return r;
  // Both objects are 32-bit values. Anything shorter would be read past its end below.
  if (type.size() != 4) return ECM_E_MAILBOX;
  std::vector<uint8_t> name;
  rECM_PROFILE_CHANNEL_INFO out{};
  r = uploadLocked(m, lock, static_cast<size_t>(slave), 0x1008, 0, sizeof out.szDisplayName - 1, name);
  if (r == ECM_E_SDO_ABORT) name.clear();  // no device name: an empty one
  else if (ECM_FAILED(r)) return r;
  // For example, 0x00020192 splits into profile 0x0192, which is 402, and additional information
  // 2.
  out.u16ProfileNumber = ecat::rd16(type.data());
  out.u16AdditionalInfo = ecat::rd16(type.data() + 2);
  std::memcpy(out.szDisplayName, name.data(), std::min(name.size(), sizeof out.szDisplayName - 1));
  *info = out;
  return ECM_S_OK;
}
// The element flags work in both directions: they select the elements to read and, after success,
// show those of the answer. On failure, flags, buffer and length all stay as they were.
ECM_EXPORT ECM_UINT32 u32ECM_SoeRead(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                     ECM_UINT8 driveNo, rECM_SOE_ELEMENT_FLAGS* flags, ECM_UINT16 idn, void* buffer,
                                     ECM_UINT32 size, ECM_UINT32* receivedLength, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (flags == nullptr || buffer == nullptr || receivedLength == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType) || driveNo > 7) return ECM_E_INVALID_PARAMETER;
  int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  auto t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::SoeRead;
  t->slave = static_cast<size_t>(slave);
  t->driveNo = driveNo;
  t->elements = flags->u8Flags;
  t->idn = idn;
  t->bufferSize = size;
  uint32_t r = waitTransfer(m, lock, t, timeoutMs);
  if (ECM_FAILED(r)) return r;
  if (t->data.size() > size) return ECM_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, t->data.data(), t->data.size());
  *receivedLength = static_cast<uint32_t>(t->data.size());
  flags->u8Flags = t->elements;
  return r;
}

ECM_EXPORT ECM_UINT32 u32ECM_SoeWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                      ECM_UINT8 driveNo, rECM_SOE_ELEMENT_FLAGS* flags, ECM_UINT16 idn,
                                      const void* data, ECM_UINT32 length, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (flags == nullptr || data == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType) || driveNo > 7) return ECM_E_INVALID_PARAMETER;
  if (length == 0 || length > 1024) return ECM_E_INVALID_SIZE;
  int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  // The mailbox must also hold 6 bytes of mailbox header and 4 of SoE header: with 128 bytes, 118
  // remain for data. The length was limited to 1024 above, so the addition cannot overflow.
  if (length + 10u > m.config().slaves[static_cast<size_t>(slave)].mbxOutSize) return ECM_E_INVALID_SIZE;  // no fragments
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  auto t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::SoeWrite;
  t->slave = static_cast<size_t>(slave);
  t->driveNo = driveNo;
  t->elements = flags->u8Flags;
  t->idn = idn;
  auto* p = static_cast<const uint8_t*>(data);
  t->data.assign(p, p + length);
  uint32_t r = waitTransfer(m, lock, t, timeoutMs);
  if (ECM_SUCCEEDED(r)) flags->u8Flags = t->elements;
  return r;
}

ECM_EXPORT ECM_UINT32 u32ECM_VoeWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                      const void* data, ECM_UINT32 length, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (data == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  if (length < 6 || length > 1024) return ECM_E_INVALID_SIZE;  // the 6-byte VoE header at least
  int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  auto t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::VoeWrite;
  t->slave = static_cast<size_t>(slave);
  auto* p = static_cast<const uint8_t*>(data);
  t->data.assign(p, p + length);
  // Success refers to this transfer alone. Messages from the slave come through the read queue and
  // u32ECM_VoeRead.
  return waitTransfer(m, lock, t, timeoutMs);
}

// Takes the oldest message of the slave from the read queue; never waits.
ECM_EXPORT ECM_UINT32 u32ECM_VoeRead(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                     void* buffer, ECM_UINT32 size, ECM_UINT32* receivedLength, ECM_UINT32) {
  ECM_MASTER(number);
  if (receivedLength == nullptr || (buffer == nullptr && size > 0)) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  const auto& s = m.config().slaves[static_cast<size_t>(slave)];
  if (!(s.protocols & ECM_MBX_PROTOCOL_VOE)) return ECM_E_MAILBOX;
  // One queue serves all slaves, so messages of other stations are passed over and keep their
  // order. The first match is the oldest of this slave.
  for (auto it = m.voeQueue.begin(); it != m.voeQueue.end(); ++it) {
    if (it->station != s.station) continue;
    if (it->data.size() > size) return ECM_E_BUFFER_TOO_SMALL;  // the message stays for a larger buffer
    std::memcpy(buffer, it->data.data(), it->data.size());
    *receivedLength = static_cast<uint32_t>(it->data.size());
    // Erasing invalidates the iterator, so the function has to return without another turn of the
    // loop.
    m.voeQueue.erase(it);
    return ECM_S_OK;
  }
  return ECM_E_NO_DATA;
}

ECM_EXPORT ECM_UINT32 u32ECM_AoeGetNetId(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                         rECM_AOE_NET_ID* netId) {
  ECM_MASTER(number);
  if (netId == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  const int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const auto& s = m.config().slaves[static_cast<size_t>(i)];
  // The slave must support AoE, and the configuration must have given it a net id; lacking either
  // gives the same error.
  if (!(s.protocols & ECM_MBX_PROTOCOL_AOE) || !s.hasAoeNetId) return ECM_E_MAILBOX;
  std::memcpy(netId->abyNetId, s.aoeNetId, sizeof netId->abyNetId);
  return ECM_S_OK;
}

namespace {
// One ADS command to an AoE slave, carried by the cycles. The AMS error and
// the ADS result reach the caller also when the exchange failed with them.
uint32_t aoeExchange(Master& m, std::unique_lock<std::mutex>& lock, eECM_AddressType addressType, uint16_t address,
                     const rECM_AOE_NET_ID* netId, uint16_t port, uint16_t command, std::vector<uint8_t> body,
                     uint32_t bufferSize, uint32_t timeoutMs, ECM_UINT32* errorCode, ECM_UINT32* commandResult,
                     std::shared_ptr<MbxTransfer>& t) {
  if (netId == nullptr || errorCode == nullptr || commandResult == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  const int slave = m.findSlave(addressType, address);
  if (slave < 0) return ECM_E_UNKNOWN_SLAVE;
  if (timeoutMs == 0) return ECM_E_TIMEOUT;
  // The transfer goes back through a reference, so the caller can read the received data from it.
  // It stays null if one of the checks above fails.
  t = std::make_shared<MbxTransfer>();
  t->kind = MbxKind::Aoe;
  t->slave = static_cast<size_t>(slave);
  t->aoeCommand = command;
  std::memcpy(t->aoeNetId, netId->abyNetId, 6);
  t->aoePort = port;
  t->data = std::move(body);
  t->bufferSize = bufferSize;
  const uint32_t r = waitTransfer(m, lock, t, timeoutMs);
  // The two codes are written only when an answer has come. After a time-out or another failure
  // they keep the caller's values, so the return value has to be looked at first.
  if (t->done && (r == ECM_S_OK || r == ECM_E_AOE_ERROR)) {
    *errorCode = t->abortCode;
    *commandResult = t->aoeResult;
  }
  return r;
}
// Lines up 32-bit values as the start of an ADS command body: three values give 12 bytes, in the
// order given.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) {
    uint8_t b[4];
    ecat::wr32(b, v);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}
}  // namespace

ECM_EXPORT ECM_UINT32 u32ECM_AoeWriteControl(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                             const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT16 aoeState,
                                             ECM_UINT16 deviceState, const void* data, ECM_UINT32 length,
                                             ECM_UINT32* errorCode, ECM_UINT32* commandResult, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  // A state change needs no data, so a null pointer is allowed as long as the length is 0.
  if (data == nullptr && length != 0) return ECM_E_NULL_POINTER;
  if (length > 0x10000) return ECM_E_INVALID_SIZE;
  std::vector<uint8_t> body(4);
  ecat::wr16(body.data(), aoeState);
  ecat::wr16(body.data() + 2, deviceState);
  // The length follows the two 16-bit states and is sent even when it is 0. With 3 bytes of data
  // the body has 4 + 4 + 3 = 11 bytes.
  const auto n = words({length});
  body.insert(body.end(), n.begin(), n.end());
  if (length != 0) body.insert(body.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  std::shared_ptr<MbxTransfer> t;
  // 5 is the ADS command for write control; the calls below use 2 for read, 3 for write and 9 for
  // the combined read and write.
  return aoeExchange(m, lock, addressType, address, netId, port, 5, std::move(body), 0, timeoutMs, errorCode,
                     commandResult, t);
}

ECM_EXPORT ECM_UINT32 u32ECM_AoeRead(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                     const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT32 indexGroup,
                                     ECM_UINT32 indexOffset, void* buffer, ECM_UINT32 length,
                                     ECM_UINT32* receivedLength, ECM_UINT32* errorCode, ECM_UINT32* commandResult,
                                     ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (buffer == nullptr || receivedLength == nullptr) return ECM_E_NULL_POINTER;
  if (length == 0) return ECM_E_INVALID_SIZE;
  std::shared_ptr<MbxTransfer> t;
  // A read sends only group, offset and the wanted length. The same length goes along as the
  // transfer's buffer size.
  const uint32_t r = aoeExchange(m, lock, addressType, address, netId, port, 2, words({indexGroup, indexOffset, length}),
                                 length, timeoutMs, errorCode, commandResult, t);
  if (ECM_FAILED(r)) return r;
  std::memcpy(buffer, t->data.data(), t->data.size());
  *receivedLength = static_cast<uint32_t>(t->data.size());
  return r;
}

ECM_EXPORT ECM_UINT32 u32ECM_AoeWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                      const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT32 indexGroup,
                                      ECM_UINT32 indexOffset, const void* data, ECM_UINT32 length,
                                      ECM_UINT32* errorCode, ECM_UINT32* commandResult, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  if (data == nullptr) return ECM_E_NULL_POINTER;
  if (length == 0 || length > 0x10000) return ECM_E_INVALID_SIZE;
  // The 12 bytes in front tell the device where the data goes and how long it is; the data follows
  // directly.
  auto body = words({indexGroup, indexOffset, length});
  body.insert(body.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  std::shared_ptr<MbxTransfer> t;
  return aoeExchange(m, lock, addressType, address, netId, port, 3, std::move(body), 0, timeoutMs, errorCode,
                     commandResult, t);
}

ECM_EXPORT ECM_UINT32 u32ECM_AoeReadWrite(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                          const rECM_AOE_NET_ID* netId, ECM_UINT16 port, ECM_UINT32 indexGroup,
                                          ECM_UINT32 indexOffset, void* buffer, ECM_UINT32 readLength,
                                          ECM_UINT32 writeLength, ECM_UINT32* receivedLength, ECM_UINT32* errorCode,
                                          ECM_UINT32* commandResult, ECM_UINT32 timeoutMs) {
  ECM_MASTER(number);
  // One buffer: the bytes to write on the way in, those read on the way out.
  if (buffer == nullptr || receivedLength == nullptr) return ECM_E_NULL_POINTER;
  // Either direction may be empty, but not both. The buffer has to be large enough for the longer
  // of the two lengths.
  if ((readLength == 0 && writeLength == 0) || readLength > 0x10000 || writeLength > 0x10000) return ECM_E_INVALID_SIZE;
  auto body = words({indexGroup, indexOffset, readLength, writeLength});
  // The bytes to write are copied out before the exchange, so the answer can later overwrite the
  // same buffer.
  body.insert(body.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + writeLength);
  std::shared_ptr<MbxTransfer> t;
  const uint32_t r = aoeExchange(m, lock, addressType, address, netId, port, 9, std::move(body), readLength,
                                 timeoutMs, errorCode, commandResult, t);
  if (ECM_FAILED(r)) return r;
  std::memcpy(buffer, t->data.data(), t->data.size());
  *receivedLength = static_cast<uint32_t>(t->data.size());
  return r;
}
// The IP parameters the network information file gives the slave; the
// valid flags tell which (1 MAC, 2 IP address, 4 subnet mask, 8 gateway,
// 16 DNS server, 32 DNS name).
ECM_EXPORT ECM_UINT32 u32ECM_EoeGetConfigInfo(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                              rECM_EOE_CONFIG_INFO* info) {
  ECM_MASTER(number);
  if (info == nullptr) return ECM_E_NULL_POINTER;
  if (!validAddressType(addressType)) return ECM_E_INVALID_PARAMETER;
  const int i = m.findSlave(addressType, address);
  if (i < 0) return ECM_E_UNKNOWN_SLAVE;
  const auto& s = m.config().slaves[static_cast<size_t>(i)];
  if (!(s.protocols & ECM_MBX_PROTOCOL_EOE)) return ECM_E_MAILBOX;
  rECM_EOE_CONFIG_INFO out{};
  // The fields are copied whether their flag is set or not, so a caller has to look at the flags
  // before using one.
  out.u8ValidFlags = s.eoeValid;
  std::memcpy(out.abyMac, s.eoeMac, 6);
  std::memcpy(out.abyIpAddress, s.eoeIp, 4);
  std::memcpy(out.abySubnetMask, s.eoeMask, 4);
  std::memcpy(out.abyGateway, s.eoeGateway, 4);
  std::memcpy(out.abyDnsServer, s.eoeDns, 4);
  // At most one byte less than the field is copied into the zeroed structure, so the name always
  // ends with a zero.
  std::memcpy(out.szDnsName, s.eoeDnsName.data(), std::min(s.eoeDnsName.size(), sizeof out.szDnsName - 1));
  *info = out;
  return ECM_S_OK;
}
