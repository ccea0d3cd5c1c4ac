#pragma once

// One named POSIX shared-memory object: the creator (empty name) invents a
// unique name, sizes, maps and zero-fills the object and removes it again;
// every other instance opens and maps an existing object by its name.
//
// The objects carry the rights of the ipc endpoints (0660 and the
// creator's group unless the creating thread's scope says otherwise): who
// may not talk to the broker must not write an axis's set-points either.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace comm::datalayer {

class SharedMemoryLedger;

// Rights and bookkeeping of the objects a thread creates.
struct SharedMemoryRights {
  // Only the read and write bits count; the owner always reads and writes.
  uint32_t mode = 0660;
  // -1: the creator's group.
  int64_t group = -1;
  // Records each object until it is removed, so that the objects of a
  // process that died can be found; null: not recorded. A
  // SharedMemoryLedger, untyped because the ledger is internal to the
  // library and the buffers holding these rights are not.
  std::shared_ptr<void> ledger;
  // Bytes one consistent read of the memory nodes made meanwhile may
  // gather (the largest message a client may be sent).
  uint64_t maxAccessReadBytes = 52428800;
};

// While it lives, objects created on this thread get these rights
// (the factory sets them around the construction of an owner). Internal
// to the library: not exported.
class [[gnu::visibility("hidden")]] SharedMemoryCreationScope {
 public:
  explicit SharedMemoryCreationScope(SharedMemoryRights rights);
  ~SharedMemoryCreationScope();
  // The rights objects made on this thread get now.
  static SharedMemoryRights current();
  SharedMemoryCreationScope(const SharedMemoryCreationScope&) = delete;
  SharedMemoryCreationScope& operator=(const SharedMemoryCreationScope&) = delete;

 private:
  SharedMemoryRights m_rights;
  const SharedMemoryRights* m_previous;
};

class SharedMemory;

// Helpers of the buffers that hold a SharedMemory; not part of the object's
// own interface.
namespace shm {
// Prefix of every object name; the identifier follows (36 characters).
inline constexpr const char* kNamePrefix = "/datalayer.";
inline constexpr size_t kIdentifierLength = 36;
// A name an object may be opened by: the prefix and the identifier pattern.
// Names come from the nodes of other processes.
[[gnu::visibility("hidden")]] bool isValidName(const std::string& name);
[[gnu::visibility("hidden")]] bool isCreator(const SharedMemory& memory);
// The descriptor of the open object, -1 while closed.
[[gnu::visibility("hidden")]] int descriptor(const SharedMemory& memory);
// The size of the object as the system reports it; 0 when unknown.
[[gnu::visibility("hidden")]] uint64_t objectSize(const SharedMemory& memory);
// False once another process shrank the object under the mapping: the
// access that met the missing pages, and every later one, went to private
// zero pages instead of ending the process. Traced once.
[[gnu::visibility("hidden")]] bool isIntact(const SharedMemory& memory);
// Asks the system for the object's size first: an object shrunk meanwhile
// is treated as above before it is touched. Not for the cycle.
[[gnu::visibility("hidden")]] bool checkSize(SharedMemory& memory);
}  // namespace shm

class SharedMemory {
 public:
  SharedMemory(const std::string& name, uint64_t size);
  virtual ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* getPtr() const { return m_ptr; }
  uint64_t getSize() const { return m_size; }
  std::string getID() const { return m_name; }

  void closeSharedMemory();

 private:
  friend bool shm::isCreator(const SharedMemory& memory);
  friend int shm::descriptor(const SharedMemory& memory);
  friend uint64_t shm::objectSize(const SharedMemory& memory);
  friend bool shm::isIntact(const SharedMemory& memory);
  friend bool shm::checkSize(SharedMemory& memory);

  void openSharedMemory();
  bool generateHandle();

  std::string m_name;
  uint64_t m_size = 0;
  void* m_ptr = nullptr;
  bool m_creator = false;
  int m_fd = -1;
  // The SharedMemoryLedger that recorded the object (untyped as above).
  std::shared_ptr<void> m_ledger;
  // Set by the fault handler.
  std::atomic<bool> m_faulted{false};
  mutable std::atomic<bool> m_reported{false};
  // The mapping's entry in the fault handler's table; -1: none.
  int m_guard = -1;
};

}  // namespace comm::datalayer
