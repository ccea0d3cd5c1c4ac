#pragma once

// Users of real-time memories: MemoryUser behind the factory's openMemory
// finds a memory by its node address (info, then map), creates the
// concrete user for its type and forwards the module's accesses to it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/variant.h"
#include "debug_value.h"
#include "inherit_recursive_mutex.h"
#include "memory_shared_buffer.h"
#include "timeout.h"
#include "triple_buffer.h"

namespace comm::datalayer {

class Client;
class Retain;
class RTDebug;
class SharedMemory;

class MemoryUserBase : public IMemoryUser {
 public:
  explicit MemoryUserBase(const MemoryT& memory)
      : m_type(memory.type), m_id(memory.id), m_sizeBytes(memory.sizeBytes), m_accessType(memory.accessType) {}
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;

 protected:
  MemoryType m_type;
  std::string m_id;
  uint32_t m_sizeBytes;
  AccessType m_accessType;
};

class MemoryUserInput : public MemoryUserBase {
 public:
  MemoryUserInput(const MemoryT& memory, RTDebug* debug);
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getMemoryMap(Variant& map) override;

 private:
  std::unique_ptr<BufferInput> m_buffer;
  RTDebug* m_debug;
  std::vector<TDebugValue> m_channels;
};

class MemoryUserOutput : public MemoryUserBase {
 public:
  MemoryUserOutput(const MemoryT& memory, RTDebug* debug);
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getMemoryMap(Variant& map) override;

 private:
  uint8_t* m_data = nullptr;
  std::unique_ptr<BufferOutput> m_buffer;
  RTDebug* m_debug;
  std::vector<TDebugValue> m_channels;
};

class MemoryUserShared : public MemoryUserBase {
 public:
  explicit MemoryUserShared(const MemoryT& memory);
  ~MemoryUserShared() override;
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;

 private:
  std::unique_ptr<SharedMemory> m_memory;
  // Revision word, state word, then the data; null when not mapped.
  uint8_t* m_area = nullptr;
};

// The whole area as the value of <address>/data of another data layer,
// exchanged synchronously on every access.
class MemoryUserInputRemote : public MemoryUserBase {
 public:
  MemoryUserInputRemote(const MemoryT& memory, const std::string& address, IClient* client);
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;

 private:
  std::string m_address;
  IClient* m_client;
  std::unique_ptr<uint8_t[]> m_image;  // sizeBytes bytes, filled by each read
  uint32_t m_imageLength;
};

class MemoryUserOutputRemote : public MemoryUserBase {
 public:
  MemoryUserOutputRemote(const MemoryT& memory, const std::string& address, IClient* client);
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;

 private:
  std::string m_address;
  IClient* m_client;
  std::unique_ptr<uint8_t[]> m_image;  // sizeBytes bytes, filled by each read
  uint32_t m_imageLength;
  bool m_read = false;  // the last beginAccess succeeded
};

class MemoryUser : public IMemoryUser, public std::enable_shared_from_this<MemoryUser> {
 public:
  enum MemoryUserState : int {
    CREATED = 0,
    SEARCHING = 1,
    SEARCHING_WAIT = 2,
    READING_MEMMAP = 3,
    OPEN = 4,
    CLOSING = 5,
  };

  // retainHolder: the place that holds the system's Retain pointer, which
  // the system sets and clears while users run on the client's thread.
  MemoryUser(const std::string& address, IDataLayerFactory* factory, const std::atomic<Retain*>* retainHolder,
             RTDebug* debug);
  ~MemoryUser() override;
  MemoryUser(const MemoryUser&) = delete;
  MemoryUser& operator=(const MemoryUser&) = delete;

  DlResult beginAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endAccess() override;
  DlResult getSize(uint64_t& size) override;
  DlResult getType(MemoryType& type) override;
  DlResult getMemoryMap(Variant& map) override;

  void handleState(DlResult result);
  static const char* getStateName(int state);

 private:
  // The probe value of getMemoryMap's test access.
  static constexpr uintptr_t kProbe = 0xC0EC;
  // The factory shortens the pause between steps where its owner asks for
  // it (tests) and gives the largest area a remote description may name
  // (the system's setting); before the first step.
  friend class Factory;
  // The tests' view of the state and the node address.
  friend struct MemoryUserTestAccess;
  [[gnu::visibility("hidden")]] void setWaits(uint32_t stepMs, uint64_t maxRtSize);

  [[gnu::visibility("hidden")]] void stepIn(uint32_t ms);
  void step();
  [[gnu::visibility("hidden")]] void readInfo();
  [[gnu::visibility("hidden")]] void readMap();
  void readInfoCallback(const Variant* value);
  void readMapCallback(const Variant* value);
  [[gnu::visibility("hidden")]] IMemoryUser* createConcrete(const MemoryT& memory);
  // Client's thread: the old concrete user goes once no access holds it.
  [[gnu::visibility("hidden")]] void replaceConcrete(IMemoryUser* user);
  [[gnu::visibility("hidden")]] void releaseRetired();
  [[gnu::visibility("hidden")]] bool setState(MemoryUserState from, MemoryUserState to);
  // The client's timeout handler runs the steps; the client of a data
  // layer is a Client.
  [[gnu::visibility("hidden")]] Client* timerClient() const;
  // Module's thread: the concrete user for one call, held against release.
  [[gnu::visibility("hidden")]] IMemoryUser* hold();
  void unhold() { m_inAccess.fetch_sub(1); }

  std::atomic<uint32_t> m_stepMs{1000};
  // A remote user keeps an image of the size the description names.
  std::atomic<uint64_t> m_maxRtSize{2097152};
  std::atomic<MemoryUserState> m_state{CREATED};
  std::string m_address;
  std::string m_connection;
  IClient* m_client = nullptr;
  const std::atomic<Retain*>* m_retainHolder;
  RTDebug* m_debug;
  InheritRecursiveMutex m_mutex;
  Variant m_map;
  std::atomic<bool> m_found{false};
  std::atomic<uint32_t> m_losses{0};  // of an open area in a row, without a good access between
  TimeoutOnce m_step;

  std::atomic<IMemoryUser*> m_current{nullptr};
  std::atomic<uint32_t> m_inAccess{0};
  // Module's thread only: the user an open access runs on.
  IMemoryUser* m_held = nullptr;
  std::mutex m_retireLock;
  std::vector<IMemoryUser*> m_retired;
  // The client's thread as its steps and answers see it: an own client is
  // never deleted from there (it joins that thread).
  std::atomic<std::thread::id> m_clientThread{};
};

}  // namespace comm::datalayer
