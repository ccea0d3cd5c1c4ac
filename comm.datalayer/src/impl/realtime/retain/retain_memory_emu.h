#pragma once

// The retain area emulated by a shared real-time memory, kept in
// "<root>/.datalayer/nvram_emu.bin".

#include <cstdint>
#include <memory>
#include <string>

#include "comm/datalayer/memory_itf.h"

namespace comm::datalayer {

class DatalayerSystem;
class IDataLayerFactory;

class RetainMemoryEmu {
 public:
  // The area is a shared memory of the system's factory.
  RetainMemoryEmu(DatalayerSystem* system, const std::string& address, uint32_t size, const std::string& root);
  virtual ~RetainMemoryEmu();
  RetainMemoryEmu(const RetainMemoryEmu&) = delete;
  RetainMemoryEmu& operator=(const RetainMemoryEmu&) = delete;

  // Null when the shared area could not be made.
  uint8_t* getNVRam() const { return m_memory; }
  void loadNvRam();
  // Atomic replacement of the file; a failure is traced.
  void saveNvRam();
  // Saves when the interval has passed since the process's last periodic
  // save.
  void syncNvRam();

 private:
  friend class Retain;
  // The least time between two periodic saves.
  static constexpr uint32_t kSaveIntervalS = 10;
  // False once another process shrank the shared area: its content is
  // lost, and the file keeps the last one saved.
  [[gnu::visibility("hidden")]] bool isIntact() const;

  DatalayerSystem* m_system;
  // The system's factory when the area was made; it outlives the area.
  IDataLayerFactory* m_factory;
  uint32_t m_size;
  std::string m_path;
  std::shared_ptr<IMemoryOwner> m_owner;
  uint8_t* m_memory = nullptr;
};

}  // namespace comm::datalayer
