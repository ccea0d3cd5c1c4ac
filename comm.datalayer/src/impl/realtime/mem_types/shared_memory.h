#pragma once

// One named POSIX shared-memory object: the creator (empty name) invents a
// unique name, sizes, maps and zero-fills the object and removes it again;
// every other instance opens and maps an existing object by its name.
//
// Any local user can read and write these objects (mode 0666): peers of
// other users must open the areas.

#include <cstdint>
#include <functional>
#include <string>

namespace comm::datalayer {

class SharedMemory {
 public:
  // Queries the 48-bit hardware address of an interface (first byte most
  // significant); false when there is none.
  using HardwareAddressQuery = std::function<bool(const std::string& interfaceName, uint64_t& address)>;

  // Prefix of every object name; the identifier follows (36 characters).
  static constexpr const char* kNamePrefix = "/datalayer.";
  static constexpr size_t kIdentifierLength = 36;
  static constexpr int kCreateTries = 100;

  SharedMemory(const std::string& name, uint64_t size);
  virtual ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* getPtr() const { return m_ptr; }
  uint64_t getSize() const { return m_size; }
  std::string getID() const { return m_name; }
  int getDescriptor() const { return m_fd; }
  bool isCreator() const { return m_creator; }
  // The size of the object as the system reports it; 0 when unknown.
  uint64_t objectSize() const;

  void closeSharedMemory();

  // A name this class may open: the prefix and the identifier pattern.
  static bool isValidName(const std::string& name);

  // The interface whose address goes into new names ("eth0" by default)
  // and the query behind it; process-wide, for tests. An empty query
  // restores the socket query.
  static void setInterfaceName(const std::string& name);
  static std::string getInterfaceName();
  static void setHardwareAddressQuery(HardwareAddressQuery query);
  // The address as the current query reports it; 0 when it fails.
  static uint64_t queryHardwareAddress();

 private:
  void openSharedMemory();
  bool generateHandle();

  std::string m_name;
  uint64_t m_size = 0;
  void* m_ptr = nullptr;
  bool m_creator = false;
  int m_fd = -1;
};

}  // namespace comm::datalayer
