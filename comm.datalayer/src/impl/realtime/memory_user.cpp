/*
 * Finds a real-time memory area, opens it and finds it again after a loss. A first call on
 * MemoryUser starts the search, which reads the description from <address>/info, builds the
 * matching concrete user and then reads <address>/map; a valid map makes the state OPEN. Accesses
 * reach the concrete user through an atomic pointer, and their results go to handleState, which
 * returns to the map or to the search when revision or object no longer fit. Local users work on
 * shared memory, remote ones copy whole images through the client. Replaced users are deleted once
 * no access is counted.
 */
#include "memory_user.h"

#include "memory_ntel.h"
#include "memory_shared_retain.h"
#include "memory_trigger.h"

#include <cstring>
#include <memory>

#include "client.h"
#include "memory_map_generated.h"
#include "memory_node.h"
#include "rt_debug.h"
#include "trace.h"
#include "uri.h"

#define USER_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::USERTRACE, __VA_ARGS__)
#define USER_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::USERTRACE, __VA_ARGS__)

namespace comm::datalayer {

// ------------------------------------------------------------------ base

DlResult MemoryUserBase::getSize(uint64_t& size) {
  size = m_sizeBytes;
  return DL_OK;
}

DlResult MemoryUserBase::getType(MemoryType& type) {
  type = m_type;
  return DL_OK;
}

// The map itself is kept by MemoryUser, which calls this to let a concrete user look up its debug
// channels and ignores the result.
DlResult MemoryUserBase::getMemoryMap(Variant&) { return DL_FAILED; }

// ----------------------------------------------------------------- local

MemoryUserInput::MemoryUserInput(const MemoryT& memory, RTDebug* debug)
    : MemoryUserBase(memory), m_buffer(std::make_unique<BufferInput>(memory.id, uint64_t{memory.sizeBytes})),
      m_debug(debug) {}

DlResult MemoryUserInput::beginAccess(uint8_t*& data, uint32_t revision) {
  if (!m_buffer) return DL_FAILED;
  const DlResult result = m_buffer->beginRead(data, revision);
  if (m_debug != nullptr) m_debug->handleChannels(data, m_channels, "USER Input");
  return result;
}

DlResult MemoryUserInput::endAccess() { return m_buffer ? m_buffer->endRead() : DlResult(DL_FAILED); }

DlResult MemoryUserInput::getMemoryMap(Variant& map) {
  if (m_debug != nullptr) m_channels = channelsInside(m_debug->findChannels(map), m_sizeBytes);
  return DL_FAILED;
}

MemoryUserOutput::MemoryUserOutput(const MemoryT& memory, RTDebug* debug)
    : MemoryUserBase(memory), m_buffer(std::make_unique<BufferOutput>(memory.id, uint64_t{memory.sizeBytes})),
      m_debug(debug) {}

DlResult MemoryUserOutput::beginAccess(uint8_t*& data, uint32_t revision) {
  if (!m_buffer) return DL_FAILED;
  const DlResult result = m_buffer->beginWrite(data, revision);
  // Kept for endAccess, which shows the written image to the debug channels before endWrite gives
  // it up.
  m_data = result == DL_OK ? data : nullptr;
  return result;
}

DlResult MemoryUserOutput::endAccess() {
  if (!m_buffer) return DL_FAILED;
  if (m_debug != nullptr) m_debug->handleChannels(m_data, m_channels, "USER Output");
  m_data = nullptr;
  return m_buffer->endWrite();
}

DlResult MemoryUserOutput::getMemoryMap(Variant& map) {
  if (m_debug != nullptr) m_channels = channelsInside(m_debug->findChannels(map), m_sizeBytes);
  return DL_FAILED;
}

MemoryUserShared::MemoryUserShared(const MemoryT& memory)
    : MemoryUserBase(memory),
      m_memory(std::make_unique<SharedMemory>(memory.id, uint64_t{memory.sizeBytes} + kSharedAreaHeaderSize)) {
  // Otherwise m_area stays null and the first access answers DL_RT_INVALIDOBJECT. The sum is made
  // in 64 bits, so a size near the 32-bit limit cannot wrap to a small one and pass.
  if (m_memory->getPtr() != nullptr && m_memory->getSize() >= uint64_t{memory.sizeBytes} + kSharedAreaHeaderSize) {
    m_area = static_cast<uint8_t*>(m_memory->getPtr());
  }
}

MemoryUserShared::~MemoryUserShared() = default;

DlResult MemoryUserShared::beginAccess(uint8_t*& data, uint32_t revision) {
  // Also invalid once another process shrank the object under the mapping.
  if (m_area == nullptr || !shm::isIntact(*m_memory)) return DL_RT_INVALIDOBJECT;
  // The word at offset 4 is the status. A negative value is itself the result code, and it is
  // tested before the revision so that a closed area is not mistaken for one with a new map.
  const int32_t state = __atomic_load_n(reinterpret_cast<const int32_t*>(m_area + 4), __ATOMIC_ACQUIRE);
  if (state < 0) return DlResult(static_cast<uint32_t>(state));
  // With the area at revision 7, a caller that still holds the map of revision 6 is refused, and
  // MemoryUser then reads the map again.
  if (__atomic_load_n(reinterpret_cast<const uint32_t*>(m_area), __ATOMIC_ACQUIRE) != revision) {
    return DL_RT_WRONGREVISON;
  }
  data = m_area + kSharedAreaHeaderSize;
  return DL_OK;
}

DlResult MemoryUserShared::endAccess() { return DL_OK; }

// ---------------------------------------------------------------- remote

namespace {

// The whole area from <address>/data into the image; the image is unchanged
// unless the read succeeds with exactly its size.
DlResult readRemoteArea(IClient* client, const std::string& address, uint8_t* image, uint32_t length) {
  Variant value;
  const DlResult result = client->readSync(address + "/data", &value, "");
  if (static_cast<int32_t>(result) < 0) return result;
  size_t size = value.getSize();
  if (!Variant::isBufferType(value.getType())) {
    // A scalar's width; an unknown type counts as one byte, an empty value as none.
    size = Variant::getElementSize(value.getType());
    if (size == 0 && value.getType() == VariantType::UNKNOWN) size = 1;
  }
  // The size is compared before anything is copied: an area of 4 bytes takes a four-byte scalar or
  // an array of 4 bytes, while 8 bytes are refused.
  if (size != length) return DL_RT_INVALIDMEMORYMAP;
  if (size > 0) {
    if (Variant::isBufferType(value.getType())) {
      std::memcpy(image, value.getData(), size);
    } else {
      const uint64_t word = value.getValueWord();
      // The bytes come from the start of the 64-bit word, which is its low end on a little-endian
      // machine: 0x1234 copied with size 2 gives 34 12.
      std::memcpy(image, &word, size);
    }
  }
  return DL_OK;
}

}  // namespace

MemoryUserInputRemote::MemoryUserInputRemote(const MemoryT& memory, const std::string& address, IClient* client)
    : MemoryUserBase(memory), m_address(address), m_client(client),
      m_image(new uint8_t[m_sizeBytes]),
      m_imageLength(m_sizeBytes) {}

DlResult MemoryUserInputRemote::beginAccess(uint8_t*& data, uint32_t) {
  // Each begin blocks on a fresh read of the whole area. The caller's revision is not compared,
  // and data is set on success alone.
  const DlResult result = readRemoteArea(m_client, m_address, m_image.get(), m_imageLength);
  if (result == DL_OK) data = m_image.get();
  return result;
}

DlResult MemoryUserInputRemote::endAccess() { return DL_OK; }

MemoryUserOutputRemote::MemoryUserOutputRemote(const MemoryT& memory, const std::string& address, IClient* client)
    : MemoryUserBase(memory), m_address(address), m_client(client),
      m_image(new uint8_t[m_sizeBytes]),
      m_imageLength(m_sizeBytes) {}

DlResult MemoryUserOutputRemote::beginAccess(uint8_t*& data, uint32_t) {
  // The present content is read first because endAccess writes the whole image back: bytes the
  // caller leaves alone keep the values read here.
  const DlResult result = readRemoteArea(m_client, m_address, m_image.get(), m_imageLength);
  m_read = result == DL_OK;
  if (m_read) data = m_image.get();
  return result;
}

DlResult MemoryUserOutputRemote::endAccess() {
  // After a failed begin the image is old or was never filled, so it must not be written over the
  // remote area.
  if (!m_read) return DL_OK;
  Variant value;
  value.setArray(VariantType::ARRAY_UINT8, m_image.get(), m_imageLength);
  return m_client->writeSync(m_address + "/data", &value, "");
}

// ------------------------------------------------------------ MemoryUser

const char* MemoryUser::getStateName(int state) {
  switch (state) {
    case CREATED:
      return "CREATED";
    case SEARCHING:
      return "SEARCHING";
    case SEARCHING_WAIT:
      return "SEARCHING_WAIT";
    case READING_MEMMAP:
      return "READING_MEMMAP";
    case OPEN:
      return "OPEN";
    case CLOSING:
      return "CLOSING";
    default:
      return "UNKNOWN";
  }
}

MemoryUser::MemoryUser(const std::string& address, IDataLayerFactory* factory,
                       const std::atomic<Retain*>* retainHolder, RTDebug* debug)
    : m_retainHolder(retainHolder), m_debug(debug) {
  auto record = std::make_unique<uri>();
  uriparse(address.c_str(), record.get());
  const std::string scheme = record->scheme != nullptr ? record->scheme : "";
  // For these schemes the address is split: scheme, optional user and password, host and port are
  // joined again as the connection, and the path alone becomes m_address. A non-empty m_connection
  // marks the user as remote from then on: createConcrete goes by it, and the destructor deletes
  // the client in that case alone.
  if (scheme == "tcp" || scheme == "ipc") {
    m_address = record->path != nullptr ? record->path : "";
    m_connection = scheme + "://";
    if (record->user != nullptr) {
      m_connection += record->user;
      if (record->password != nullptr) m_connection += std::string(":") + record->password;
      m_connection += "@";
    }
    if (record->host != nullptr) m_connection += record->host;
    if (record->port != nullptr) m_connection += std::string(":") + record->port;
    m_client = factory != nullptr ? factory->createClient(m_connection) : nullptr;
  } else {
    m_address = address;
    m_client = factory != nullptr ? factory->createClient("intern") : nullptr;
  }
  m_step.setTimeout(m_stepMs.load());
  if (Client* client = timerClient()) client->addTimeoutHandler(&m_step);
}

void MemoryUser::setWaits(uint32_t stepMs, uint64_t maxRtSize) {
  m_stepMs.store(stepMs);
  m_maxRtSize.store(maxRtSize);
  m_step.setTimeout(stepMs);
}

MemoryUser::~MemoryUser() {
  // The step handler leaves the client first, then the concrete users go, and the client comes
  // last, since remote users hold its pointer. Retired users are deleted here whatever m_inAccess
  // says, so no access may still be running.
  if (Client* client = timerClient()) client->removeTimeoutHandler(&m_step);
  m_step.setActive(false);
  replaceConcrete(nullptr);
  {
    std::lock_guard<std::mutex> lock(m_retireLock);
    for (IMemoryUser* user : m_retired) delete user;
    m_retired.clear();
  }
  if (!m_connection.empty() && m_client != nullptr) {
    if (m_clientThread.load() == std::this_thread::get_id()) {
      // The last handle went inside a step or answer on the client's own
      // thread: the client's end joins that thread, so it ends apart.
      std::thread([client = m_client] { delete client; }).detach();
    } else {
      delete m_client;
    }
  }
}

// Of several threads that try the same transition, one gets true, and that one plans the next
// step.
bool MemoryUser::setState(MemoryUserState from, MemoryUserState to) {
  return m_state.compare_exchange_strong(from, to);
}

Client* MemoryUser::timerClient() const { return dynamic_cast<Client*>(m_client); }

// The count goes up before the pointer is read. So either releaseRetired sees this access and
// keeps the old user, or the access already gets the new one; the other order would allow a delete
// between the two lines. A non-null result has to be paired with unhold, while on null the count
// is already back.
IMemoryUser* MemoryUser::hold() {
  m_inAccess.fetch_add(1);
  IMemoryUser* user = m_current.load();
  if (user == nullptr) m_inAccess.fetch_sub(1);
  return user;
}

void MemoryUser::replaceConcrete(IMemoryUser* user) {
  // The old user is retired rather than deleted, as an access on another thread may stand on it.
  // The exchange has to come before releaseRetired looks at the count, or a new access could still
  // pick up the old pointer.
  IMemoryUser* old = m_current.exchange(user);
  {
    std::lock_guard<std::mutex> lock(m_retireLock);
    if (old != nullptr) m_retired.push_back(old);
  }
  releaseRetired();
}

void MemoryUser::releaseRetired() {
  std::vector<IMemoryUser*> gone;
  {
    std::lock_guard<std::mutex> lock(m_retireLock);
    // Any access that starts from now on sees the new user; one still
    // counted may stand on a retired one.
    if (m_retired.empty() || m_inAccess.load() != 0) return;
    gone.swap(m_retired);
  }
  // The destructors run after the lock is released, so it covers no more than the swap.
  for (IMemoryUser* user : gone) delete user;
}

DlResult MemoryUser::beginAccess(uint8_t*& data, uint32_t revision) {
  // m_held is the user that an open access stands on. A second begin reuses it without counting
  // again, so begin, begin, end counts one up and one down. If that second begin fails, the first
  // access stays held until endAccess.
  IMemoryUser* user = m_held;
  if (user == nullptr) user = hold();
  DlResult result = DL_RT_NOTOPEN;
  if (user != nullptr) {
    result = user->beginAccess(data, revision);
    if (result == DL_OK) {
      m_held = user;
      // The relaxed load spares the normal cycle a write to the shared counter; the exchange runs
      // just after a loss.
      if (m_losses.load(std::memory_order_relaxed) != 0) {
        const uint32_t losses = m_losses.exchange(0);
        if (losses > 1) USER_WARN("MemoryUser of '%s' open again after %u losses in a row", m_address.c_str(), losses);
      }
    } else if (m_held == nullptr) {
      // No pointer into the area is handed out: no access to hold open.
      unhold();
    }
  }
  handleState(result);
  return result;
}

DlResult MemoryUser::endAccess() {
  IMemoryUser* user = m_held;
  // An end without an open access still goes to the current user, under a count taken for this
  // call.
  if (user == nullptr) user = hold();
  DlResult result = DL_RT_NOTOPEN;
  if (user != nullptr) {
    result = user->endAccess();
    m_held = nullptr;
    unhold();
  }
  handleState(result);
  return result;
}

DlResult MemoryUser::getSize(uint64_t& size) {
  size = 0;
  IMemoryUser* user = hold();
  DlResult result = DL_RT_NOTOPEN;
  if (user != nullptr) {
    result = user->getSize(size);
    unhold();
  }
  // Even a size query starts the search of a new MemoryUser, since handleState leaves CREATED
  // whatever the result was.
  handleState(result);
  return result;
}

DlResult MemoryUser::getType(MemoryType& type) {
  type = MemoryType::Unknown;
  IMemoryUser* user = hold();
  DlResult result = DL_RT_NOTOPEN;
  if (user != nullptr) {
    result = user->getType(type);
    unhold();
  }
  handleState(result);
  return result;
}

DlResult MemoryUser::getMemoryMap(Variant& map) {
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  // The caller's variant is replaced in any case; the return value tells whether the map is valid
  // and the area answered to it.
  map = m_map;
  if (!isValidMemoryMap(map)) return DL_RT_INVALIDMEMORYMAP;
  const uint32_t revision = flatbuffers::GetRoot<MemoryMap>(map.getData())->revision();
  uint8_t* data = reinterpret_cast<uint8_t*>(kProbe);
  // A trial access with the map's own revision shows whether the area still fits the map. Its
  // result passes through handleState too, so a stale map is also read anew.
  const DlResult begun = beginAccess(data, revision);
  endAccess();
  if (IMemoryUser* user = hold()) {
    user->getMemoryMap(map);
    unhold();
  }
  return begun == DL_OK ? DlResult(DL_OK) : DlResult(DL_RT_INVALIDMEMORYMAP);
}

void MemoryUser::handleState(DlResult result) {
  const int state = m_state.load();
  if (state == CREATED) {
    if (setState(CREATED, SEARCHING)) {
      USER_MSG("handleState: %s -> %s of '%s' ", getStateName(CREATED), getStateName(SEARCHING), m_address.c_str());
      stepIn(0);
    }
  } else if (state == OPEN && result == static_cast<uint32_t>(DL_RT_WRONGREVISON)) {
    // The object is still there, so the concrete user stays and the map alone is read again.
    if (setState(OPEN, READING_MEMMAP)) {
      USER_WARN("MemoryUser lost connection to '%s' due to wrong revision", m_address.c_str());
      USER_MSG("handleState: %s -> %s of '%s' ", getStateName(OPEN), getStateName(READING_MEMMAP), m_address.c_str());
      stepIn(0);
    }
  } else if (state == OPEN && result == static_cast<uint32_t>(DL_RT_INVALIDOBJECT)) {
    if (setState(OPEN, SEARCHING)) {
      // An area that is lost again as soon as it is found (an object another
      // process shrank) is searched once a step, traced once and then
      // counted: the next search would find the same object.
      const uint32_t losses = m_losses.fetch_add(1) + 1;
      // This holds for powers of two: losses 1, 2, 4 and 8 are traced, while 3 and 5 to 7 are not.
      // A successful begin sets the count back to 0.
      if ((losses & (losses - 1)) == 0) {
        if (losses == 1) {
          USER_WARN("MemoryUser lost connection to '%s' due to closed object", m_address.c_str());
        } else {
          USER_WARN("MemoryUser lost connection to '%s' due to closed object (%u times in a row)", m_address.c_str(),
                    losses);
        }
      }
      // Cleared so that a map answer still on its way cannot open the lost area: readMapCallback
      // sees the flag and searches again.
      m_found.store(false);
      USER_MSG("handleState: %s -> %s of '%s' ", getStateName(OPEN), getStateName(SEARCHING), m_address.c_str());
      stepIn(losses == 1 ? 0 : m_stepMs.load());
    }

  } else if (state == READING_MEMMAP && result == static_cast<uint32_t>(DL_RT_INVALIDOBJECT)) {
    // The state is left alone here. The answer to the map read finds the flag cleared and makes
    // the change to SEARCHING itself.
    if (m_found.exchange(false)) {
      USER_MSG("handleState: %s set invalid map '%s' ", getStateName(state), m_address.c_str());
    }
  }
}

void MemoryUser::stepIn(uint32_t ms) {
  // No client, or one of another class than Client, means no timer: no step is planned, the search
  // does not start, and accesses keep answering DL_RT_NOTOPEN.
  if (timerClient() == nullptr) return;
  // The weak pointer lets a waiting step neither keep this object alive nor run on one that is
  // gone. It requires that a shared_ptr owns the MemoryUser. The locked pointer may turn out to be
  // the last one, so the destructor can run on the step's thread.
  std::weak_ptr<MemoryUser> weak = weak_from_this();
  m_step.setActive(ms, [weak] {
    if (auto self = weak.lock()) {
      self->step();
    } else {
      USER_MSG("waitDone: memuser gone");
    }
  });
}

void MemoryUser::step() {
  // The destructor compares this id with its own thread to learn whether it may join the client's
  // thread.
  m_clientThread.store(std::this_thread::get_id());
  // Users that were still in access when they were replaced get another chance to be deleted.
  releaseRetired();
  const int state = m_state.load();
  if (state == SEARCHING) {
    {
      std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
      m_map = Variant();
    }
    // From here accesses answer DL_RT_NOTOPEN until a new description has brought a new user.
    replaceConcrete(nullptr);
    USER_MSG("Memuser: start searching of memory area \"%s\"", m_address.c_str());
    readInfo();
    // An answer given within the call has moved on already.
    if (m_state.load() == READING_MEMMAP) readMap();
  } else if (state == READING_MEMMAP) {
    readMap();
  }
}

void MemoryUser::readInfo() {
  std::weak_ptr<MemoryUser> weak = weak_from_this();
  const DlResult queued = m_client->readAsync(m_address + "/info", Variant(), [weak](DlResult, const Variant* value) {
    if (auto self = weak.lock()) {
      self->readInfoCallback(value);
    } else {
      USER_MSG("readInfoCallback: memuser gone");
    }
  }, "");
  // A read that was not queued is tried again by a timed step; the state is unchanged, so that
  // step comes back here.
  if (static_cast<int32_t>(queued) < 0) stepIn(m_stepMs.load());
}

void MemoryUser::readMap() {
  std::weak_ptr<MemoryUser> weak = weak_from_this();
  const DlResult queued = m_client->readAsync(m_address + "/map", Variant(), [weak](DlResult, const Variant* value) {
    if (auto self = weak.lock()) {
      self->readMapCallback(value);
    } else {
      USER_MSG("readMapCallback: memuser gone");
    }
  }, "");
  if (static_cast<int32_t>(queued) < 0) stepIn(m_stepMs.load());
}

// The caller owns the result and hands it to replaceConcrete. Null stands for a description that
// cannot be served, which readInfoCallback answers by asking again after a step.
IMemoryUser* MemoryUser::createConcrete(const MemoryT& memory) {
  if (!m_connection.empty()) {
    // A remote user keeps an image of the size the description names: no
    // size beyond the limit.
    if (memory.sizeBytes > m_maxRtSize.load()) return nullptr;
    // The other types have no remote user and end in null.
    if (memory.type == MemoryType::Input) return new MemoryUserInputRemote(memory, m_address, m_client);
    if (memory.type == MemoryType::Output) return new MemoryUserOutputRemote(memory, m_address, m_client);
    return nullptr;
  }
  // A local user that cannot attach to the area its description names (an
  // object name of another form, an object too small) answers
  // DL_RT_INVALIDOBJECT at its first access, which starts a new search.
  switch (memory.type) {
    case MemoryType::Input:
      if (memory.accessType == AccessType::TripleBuffer || memory.accessType == AccessType::Unknown) {
        return new MemoryUserInput(memory, m_debug);
      }
      if (memory.accessType == AccessType::NTelBuf) {
        return new MemoryUserInputNTelBuf(memory, m_debug);
      }
      return nullptr;
    case MemoryType::Output:
      return new MemoryUserOutput(memory, m_debug);
    case MemoryType::Shared:
      return new MemoryUserShared(memory);
    case MemoryType::TriggerInput:
    case MemoryType::TriggerOutput:
      return new MemoryUserTrigger(
          memory, memory.type == MemoryType::TriggerOutput ? MemoryUserTrigger::Output : MemoryUserTrigger::Input);
    case MemoryType::SharedRetain:
      // Without a holder no retain user can be built, and the search goes on as for an unknown
      // type.
      return m_retainHolder != nullptr
                 ? new MemoryUserRetainShared(memory, m_client, m_retainHolder)
                 : nullptr;
    default:
      return nullptr;
  }
}

void MemoryUser::readInfoCallback(const Variant* value) {
  m_clientThread.store(std::this_thread::get_id());
  // GetRoot and UnPackTo follow offsets stored in the buffer, so it must be verified before they
  // run, or a damaged one could lead them outside it.
  const bool valid = value != nullptr && value->getType() == VariantType::FLATBUFFERS &&
                     value->verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<Memory>(nullptr); }) ==
                         DL_OK;
  if (!valid) {
    USER_WARN("Memuser: could not find area \"%s\" type", m_address.c_str());
    stepIn(m_stepMs.load());
    return;
  }
  MemoryT memory;
  flatbuffers::GetRoot<Memory>(value->getData())->UnPackTo(&memory);
  USER_MSG("Memuser: found memory area \"%s\" type: %u size: %u", m_address.c_str(),
           static_cast<unsigned>(memory.type), memory.sizeBytes);
  // Set before the new user and state become visible: from then on an access may clear the flag
  // for a lost object, and a later store here would undo that.
  m_found.store(true);
  IMemoryUser* user = createConcrete(memory);
  if (user == nullptr) {
    m_found.store(false);
    USER_WARN("Memuser: unknown memory type %u for \"%s\"", static_cast<unsigned>(memory.type), m_address.c_str());
    stepIn(m_stepMs.load());
    return;
  }
  // Accesses do not look at the state, so from here they reach the new user even before its map
  // has come.
  replaceConcrete(user);
  const int old = m_state.exchange(READING_MEMMAP);
  USER_MSG("readInfoCallback: %s -> %s of '%s' ", getStateName(old), getStateName(READING_MEMMAP), m_address.c_str());
  readMap();
}

void MemoryUser::readMapCallback(const Variant* value) {
  m_clientThread.store(std::this_thread::get_id());
  // An access found the object invalid while the map was being read, so the map belongs to a lost
  // area and the search starts over.
  if (!m_found.load()) {
    const int old = m_state.exchange(SEARCHING);
    USER_MSG("readMapCallback: %s -> %s of '%s' ", getStateName(old), getStateName(SEARCHING), m_address.c_str());
    stepIn(0);
    return;
  }
  if (value == nullptr || !isValidMemoryMap(*value)) {
    USER_WARN("Memuser: MemoryMap invalid \"%s\" type", m_address.c_str());
    // The state stays READING_MEMMAP, so the timed step reads the map again and keeps the concrete
    // user.
    stepIn(m_stepMs.load());
    return;
  }
  std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
  // If two map reads were under way, the first valid answer opens and the later one is dropped
  // here. The check and both writes share the lock that getMemoryMap takes, so a reader never
  // meets OPEN with the old map.
  if (m_state.load() != READING_MEMMAP) return;
  m_map = *value;
  m_state.store(OPEN);
  USER_MSG("readMapCallback: %s -> %s of '%s' ", getStateName(READING_MEMMAP), getStateName(OPEN), m_address.c_str());
}

}  // namespace comm::datalayer
