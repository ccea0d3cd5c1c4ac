/*
 * Keeps a retain area in shared memory and carries its content from one run to the next through a
 * file. Construction makes the area, gives it an empty memory map and loads the file; destruction
 * saves the content before it deletes the area. In between, syncNvRam uses a time stamp shared by
 * the whole process to decide when a periodic save is due. If the area cannot be made or accessed,
 * m_memory stays null and loading and saving do nothing.
 */
#include "retain_memory_emu.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/filesystem_helper.h"
#include "memory_map_generated.h"
#include "memory_owner.h"
#include "retain_file.h"
#include "trace.h"

#define EMU_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::RETAINTRACE, __VA_ARGS__)

namespace comm::datalayer {

namespace {
int64_t nowSeconds() {
  // A steady clock keeps the interval right when the wall clock is set.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process's time of the last periodic save, seconds; -1 before the
// first call.
std::atomic<int64_t> s_lastSave{-1};
}  // namespace

RetainMemoryEmu::RetainMemoryEmu(DatalayerSystem* system, const std::string& address, uint32_t size,
                                 const std::string& root)
    : m_system(system),
      m_factory(system != nullptr ? system->factory() : nullptr),
      m_size(size),
      m_path(root + "/.datalayer/nvram_emu.bin") {
  if (m_factory == nullptr) return;
  IProvider* provider = m_factory->createProvider("intern");
  // Without the shared area there is no memory: getNVRam answers null.
  if (m_factory->createMemorySync(m_owner, address, provider, size, MemoryType::Shared) != DL_OK || !m_owner) {
    m_owner.reset();
    return;
  }
  flatbuffers::FlatBufferBuilder builder;
  MemoryMapT empty;
  builder.Finish(MemoryMap::Pack(builder, &empty));
  Variant map;
  map.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  m_owner->setMemoryMap(map);
  uint8_t* data = nullptr;
  if (m_owner->beginAccess(data, 0) != DL_OK || data == nullptr) {
    m_factory->deleteMemorySync(m_owner);
    return;
  }
  m_memory = data;
  loadNvRam();
  m_owner->endAccess();
}

RetainMemoryEmu::~RetainMemoryEmu() {
  if (m_memory != nullptr) saveNvRam();
  if (m_owner) m_factory->deleteMemorySync(m_owner);
  m_owner.reset();
}

void RetainMemoryEmu::loadNvRam() {
  if (m_memory == nullptr) return;
  std::vector<uint8_t> content;
  // Only the area's size is taken; a device or a FIFO is not read.
  if (!retain_file::readRegular(m_path, m_size, content, true)) return;
  // Bytes of the area past the content read are left as they are.
  std::memcpy(m_memory, content.data(), content.size());
}

bool RetainMemoryEmu::isIntact() const {
  // The cast gives null for no owner or another kind of owner, which counts as not intact.
  const auto* shared = dynamic_cast<const MemoryOwnerShared*>(m_owner.get());
  return m_memory != nullptr && shared != nullptr && shared->isIntact();
}

void RetainMemoryEmu::saveNvRam() {
  if (m_memory == nullptr) return;
  // Must come before the write: reading mapped pages that a shrunk object no longer backs raises
  // SIGBUS.
  if (!isIntact()) {
    EMU_ERROR("retain emulation: the shared area is invalid; '%s' keeps its last content", m_path.c_str());
    return;
  }
  if (!FileSystemHelper::createAndWriteFileBinary(m_path, m_memory, m_size)) {
    EMU_ERROR("retain emulation: '%s' not saved", m_path.c_str());
  }
}

void RetainMemoryEmu::syncNvRam() {
  const int64_t now = nowSeconds();
  int64_t last = s_lastSave.load();
  if (last < 0) {
    s_lastSave.compare_exchange_strong(last, now);
    return;
  }
  // With a last save at 100, a call at 110 does nothing and one at 111 saves. Of several threads
  // arriving together, the exchange lets one save.
  if (now - last > static_cast<int64_t>(kSaveIntervalS) && s_lastSave.compare_exchange_strong(last, now)) saveNvRam();
}

}  // namespace comm::datalayer
