#pragma once

// The retain area emulated by a shared real-time memory, kept in
// "<root>/.datalayer/nvram_emu.bin".

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/memory_itf.h"

namespace comm::datalayer {

class IDataLayerFactory;

class RetainMemoryEmu {
 public:
  // saveIntervalS: the least time between two periodic saves.
  RetainMemoryEmu(IDataLayerFactory* factory, const std::string& address, uint32_t size, const std::string& root,
                  uint32_t saveIntervalS = 10);
  virtual ~RetainMemoryEmu();
  RetainMemoryEmu(const RetainMemoryEmu&) = delete;
  RetainMemoryEmu& operator=(const RetainMemoryEmu&) = delete;

  // Null when the shared area could not be made.
  uint8_t* getNVRam() const { return m_memory; }
  uint32_t getSize() const { return m_size; }
  void loadNvRam();
  // Atomic replacement of the file; false when it failed.
  bool saveNvRam();
  // Saves when the interval has passed since the last save.
  void syncNvRam();
  const std::string& getPath() const { return m_path; }
  // False once another process shrank the shared area: its content is
  // lost, and the file keeps the last one saved.
  bool isIntact() const;

 private:
  IDataLayerFactory* m_factory;
  uint32_t m_size;
  std::string m_path;
  uint32_t m_saveIntervalS;
  std::shared_ptr<IMemoryOwner> m_owner;
  uint8_t* m_memory = nullptr;
  std::mutex m_saveLock;
  std::atomic<int64_t> m_lastSave{-1};
};

}  // namespace comm::datalayer
