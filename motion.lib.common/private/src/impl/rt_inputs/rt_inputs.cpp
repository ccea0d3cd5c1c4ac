#include "motion/core/data/rt_inputs.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include <flatbuffers/flatbuffers.h>

#include "memory_map_generated.h"
#include "motion/core/debug_trace.h"
#include "../trace/file_name.h"

namespace motion::core::data {

using comm::datalayer::DL_OK;
using comm::datalayer::DlResult;
using comm::datalayer::IMemoryOwner;
using comm::datalayer::MemoryType;
using comm::datalayer::Variant;

namespace {

constexpr const char* MEMORY_VARIABLE_NAME = "in";

const char* resultName(DlResult result) { return result.toString(); }

}  // namespace

// ---- RTInputs ----

RTInputs::RTInputs(RTInputsMgr& manager, const std::string& address) : m_manager(manager), m_address(address) {}

RTInputs::~RTInputs() {
  {
    // Whoever opened it: nobody reads an array that goes.
    std::lock_guard<InheritMutex> guard(m_access);
    if (m_lockedData != nullptr) {
      unlockHeld();
    }
  }
  if (m_owner) {
    m_manager.createDLMemory(m_owner, std::string(), 0);
  }
  m_owner.reset();
}

MotionResult RTInputs::changeAddress(const std::string& address) {
  m_address = address;
  return RT_INPUTS_OK;
}

MotionResult RTInputs::updateSize(uint64_t size) {
  {
    std::lock_guard<InheritMutex> guard(m_access);
    m_accessFailureReported = false;
  }
  if (size == m_arraySize) {
    return RT_INPUTS_OK;
  }
  const uint64_t elementBytes = getRequiredMemorySingleBytes();
  // A byte count that wraps, or a bit size the map's 32-bit field cannot
  // hold, would leave the array larger than its memory or its map; the data
  // layer refuses sizes above its own limit itself.
  if (size > RT_INPUTS_MAX_ARRAY_BITS / (8 * elementBytes)) {
    m_arraySize = 0;
    return RT_INPUTS_DL_FAILED;
  }
  const uint64_t needed = elementBytes * size;
  if (size == 0 || m_memorySize < needed) {
    const MotionResult created = m_manager.createDLMemory(m_owner, m_address, needed);
    if (isMotionFailure(created)) {
      m_arraySize = 0;
      m_memorySize = 0;
      return created;
    }
    m_memorySize = needed;
    if (size == 0) {
      m_arraySize = 0;
      return RT_INPUTS_OK;
    }
  }
  if (!m_owner) {
    m_arraySize = 0;
    m_memorySize = 0;
    return RT_INPUTS_DL_FAILED;
  }
  ++m_revision;
  m_arraySize = size;

  flatbuffers::FlatBufferBuilder builder(256);
  const auto variable = comm::datalayer::CreateVariableDirect(
      builder, MEMORY_VARIABLE_NAME, 0, static_cast<uint32_t>(8 * elementBytes * size), getDLTypeString());
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> variables{variable};
  builder.Finish(comm::datalayer::CreateMemoryMap(builder, builder.CreateVector(variables), m_revision, false));
  Variant map;
  map.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const DlResult mapped = m_owner->setMemoryMap(map);
  if (static_cast<int32_t>(mapped) < 0) {
    MOV_TRACE_ERR("setMemoryMap() failed! dlResult: %s", resultName(mapped));
    m_arraySize = 0;
    return RT_INPUTS_DL_FAILED;
  }

  uint8_t* data = nullptr;
  const DlResult accessed = m_owner->beginAccess(data, m_revision);
  if (static_cast<int32_t>(accessed) < 0 || data == nullptr) {
    MOV_TRACE_ERR("Failed to begin access of RT memory with address %s. Result: %s", m_address.c_str(),
                  resultName(static_cast<int32_t>(accessed) < 0 ? accessed : DlResult(comm::datalayer::DL_RT_NOVALIDDATA)));
    m_owner->endAccess();
    m_arraySize = 0;
    return RT_INPUTS_DL_FAILED;
  }
  std::memset(data, 0, static_cast<size_t>(m_memorySize));
  m_owner->endAccess();
  return RT_INPUTS_OK;
}

MotionResult RTInputs::beginAccess(uint8_t*& data) {
  data = nullptr;
  DlResult result = comm::datalayer::DL_RT_NOTOPEN;
  if (m_owner) {
    result = m_owner->beginAccess(data, m_revision);
    if (static_cast<int32_t>(result) >= 0 && data == nullptr) {
      result = comm::datalayer::DL_RT_NOVALIDDATA;
    }
  }
  if (static_cast<int32_t>(result) >= 0) {
    return RT_INPUTS_OK;
  }
  // Once per sizing, not every cycle. Every read that fails here failed to
  // lock the memory: the trace names that operation.
  if (!m_accessFailureReported) {
    if (DebugTrace::isErrorEnabled()) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, "lockDataLayerRTMemory", __LINE__,
                          "Failed to begin access of RT memory with address %s. Result: %s", m_address.c_str(),
                          resultName(result));
    }
    m_accessFailureReported = true;
  }
  if (m_owner) {
    m_owner->endAccess();
  }
  data = nullptr;
  return RT_INPUTS_DL_FAILED;
}

// The memory's owner side admits one access at a time: a second begin while
// one is open would take the slot the first one still reads. Every access and
// the bracket's fields are therefore changed under m_access. The thread that
// opened the bracket reads its image without the lock: no other thread can
// close it or write the pointer while it is open.
MotionResult RTInputs::lockHeld() {
  if (m_lockedData != nullptr) {
    return RT_INPUTS_ALREADY_LOCKED;
  }
  uint8_t* data = nullptr;
  const MotionResult result = beginAccess(data);
  if (isMotionFailure(result)) {
    return result;
  }
  m_lockedData = data;
  m_bracketOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  return RT_INPUTS_OK;
}

void RTInputs::unlockHeld() {
  m_bracketOwner.store(std::thread::id(), std::memory_order_relaxed);
  m_lockedData = nullptr;
  m_owner->endAccess();
}

MotionResult RTInputs::lockDataLayerRTMemory() {
  std::lock_guard<InheritMutex> guard(m_access);
  return lockHeld();
}

MotionResult RTInputs::unlockDataLayerRTMemory() {
  std::lock_guard<InheritMutex> guard(m_access);
  // Another thread's bracket is not the caller's to close.
  if (m_lockedData == nullptr || m_bracketOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
    return RT_INPUTS_NOT_LOCKED;
  }
  unlockHeld();
  return RT_INPUTS_OK;
}

MotionResult RTInputs::get(uint64_t, double&) { return RT_INPUTS_WRONG_KIND; }

MotionResult RTInputs::get(uint64_t, int64_t&) { return RT_INPUTS_WRONG_KIND; }

MotionResult RTInputs::copyValue(uint64_t index, void* destination) {
  // Both kinds hold 8-byte elements back to back.
  constexpr uint64_t ELEMENT_BYTES = 8;
  if (index >= m_arraySize) {
    return RT_INPUTS_INDEX_OUT_OF_RANGE;
  }
  // The bracket's own thread reads its image: every read of the cycle takes
  // this way, so the locked way is a call of its own and this one saves no
  // registers for it.
  if (m_bracketOwner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    std::memcpy(destination, m_lockedData + index * ELEMENT_BYTES, ELEMENT_BYTES);
    return RT_INPUTS_OK;
  }
  const auto locked = [this, index, destination]() __attribute__((noinline)) -> MotionResult {
    std::lock_guard<InheritMutex> guard(m_access);
    if (m_lockedData != nullptr) {
      std::memcpy(destination, m_lockedData + index * ELEMENT_BYTES, ELEMENT_BYTES);
      return RT_INPUTS_OK;
    }
    uint8_t* data = nullptr;
    const MotionResult opened = beginAccess(data);
    if (isMotionFailure(opened)) {
      return opened;
    }
    std::memcpy(destination, data + index * ELEMENT_BYTES, ELEMENT_BYTES);
    m_owner->endAccess();
    return RT_INPUTS_OK;
  };
  return locked();
}

MotionResult RTInputsDouble::get(uint64_t index, double& value) { return copyValue(index, &value); }

MotionResult RTInputsInt64::get(uint64_t index, int64_t& value) { return copyValue(index, &value); }

// ---- RTInputsMgr ----

RTInputsMgr::~RTInputsMgr() {
  if (m_provider != nullptr) {
    // Only a logic error leaves the provider to the destructor.
    const char* file = trace_detail::reduceFileName(__FILE__);
    std::fprintf(stdout, "\n%s:%d Provider has not been free'd! (logic error)\n", file, __LINE__);
    std::fprintf(stderr, "\n%s:%d Provider has not been free'd! (logic error)\n", file, __LINE__);
    delete m_provider;
    m_provider = nullptr;
  }
}

MotionResult RTInputsMgr::init(comm::datalayer::IDataLayerFactory* factory) {
  m_factory = factory;
  if (m_factory == nullptr) {
    return RT_INPUTS_NO_FACTORY;
  }
  if (m_provider != nullptr) {
    return RT_INPUTS_OK;
  }
  m_provider = m_factory->createProvider(RT_INPUTS_PROVIDER_CONNECTION);
  if (m_provider == nullptr) {
    MOV_TRACE_ERR("creation of m_provider failed.");
    return RT_INPUTS_DL_FAILED;
  }
  const DlResult started = m_provider->start();
  if (started != DL_OK) {
    MOV_TRACE_ERR("start of m_provider failed with error 0x%x.", static_cast<uint32_t>(started));
    delete m_provider;
    m_provider = nullptr;
    return RT_INPUTS_DL_FAILED;
  }
  return RT_INPUTS_OK;
}

MotionResult RTInputsMgr::deinit() {
  if (m_provider == nullptr) {
    return RT_INPUTS_OK;
  }
  const DlResult stopped = m_provider->stop();
  if (stopped != DL_OK) {
    MOV_TRACE_ERR("stop of m_provider failed with error 0x%x.", static_cast<uint32_t>(stopped));
    return RT_INPUTS_DL_FAILED;
  }
  delete m_provider;
  m_provider = nullptr;
  return RT_INPUTS_OK;
}

MotionResult RTInputsMgr::createInstanceDouble(std::unique_ptr<IRTInputs>& array, const std::string& address) {
  array = std::make_unique<RTInputsDouble>(*this, address);
  return RT_INPUTS_OK;
}

MotionResult RTInputsMgr::createInstanceInt64(std::unique_ptr<IRTInputs>& array, const std::string& address) {
  array = std::make_unique<RTInputsInt64>(*this, address);
  return RT_INPUTS_OK;
}

MotionResult RTInputsMgr::createDLMemory(std::shared_ptr<IMemoryOwner>& owner, const std::string& address,
                                         uint64_t size) {
  if (m_factory == nullptr) {
    MOV_TRACE_ERR("createDLMemory() failed! DLFactory is not init!");
    return RT_INPUTS_NO_FACTORY;
  }
  if (owner) {
    MOV_TRACE_MSG("createDLMemory() will remove the old memory first");
    m_factory->deleteMemorySync(owner);
    owner.reset();
  }
  if (size > 0 && m_provider != nullptr) {
    MOV_TRACE_MSG("createDLMemory() creates a new real-time memory");
    const DlResult created = m_factory->createMemorySync(owner, address, m_provider, size, MemoryType::Output);
    if (created != DL_OK) {
      MOV_TRACE_ERR("createDLMemory() failed! Result: %s, memBufferSize: %" PRIu64, resultName(created), size);
      return RT_INPUTS_DL_FAILED;
    }
  }
  return RT_INPUTS_OK;
}

}  // namespace motion::core::data

extern "C" motion::core::data::IRTInputsMgr* createRTInputsMgr() { return new motion::core::data::RTInputsMgr(); }
