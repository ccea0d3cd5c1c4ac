/*
 * Serves the retain area's figures as datalayer nodes and takes the flush request. The constructor
 * registers one handler object for every address in kNodes, so onRead and onWrite tell the nodes
 * apart by comparing the address. A read of kBase collects all figures in one flatbuffer through
 * statsValue, while the other readable nodes give a single figure, the info text or the diagnosis.
 * Nothing is cached: a read asks the manager, the sync counter and the driver at that moment.
 */
#include "retain_stats_provider.h"

#include <vector>

#include "retain_diagnosis_generated.h"
#include "retain_hw.h"
#include "retain_memory_manager.h"
#include "retain_stats_generated.h"

namespace comm::datalayer {

namespace {

constexpr const char* kBase = "datalayer/retain/stats";
constexpr const char* kSync = "datalayer/retain/sync";

// The constructor and the destructor both walk this list, so an address added here is registered
// and unregistered together. It also needs a branch in onRead, or its reads end in DL_UNSUPPORTED,
// as those of kSync do.
const char* const kNodes[] = {
    "datalayer/retain/stats/free",         "datalayer/retain/stats/used",      "datalayer/retain/stats/total",
    "datalayer/retain/stats/biggest-free", "datalayer/retain/stats/info",      "datalayer/retain/stats/sync-counter",
    "datalayer/retain/stats/last-used",    "datalayer/retain/stats/diagnosis", kSync};

Variant uintValue(uint32_t value) {
  Variant out;
  out.setValue(value);
  return out;
}

}  // namespace

RetainStatsProvider::RetainStatsProvider(IProvider* provider, RetainMemoryManager* manager, const std::string& info,
                                         const std::atomic<uint32_t>* syncCounter, RetainHW* hw)
    : ProviderNodeBase(provider, kBase),
      m_manager(manager),
      m_info(info),
      m_syncCounter(syncCounter),
      m_hw(hw) {
  if (m_provider == nullptr) return;
  for (const char* node : kNodes) m_provider->registerNode(node, this);
}

RetainStatsProvider::~RetainStatsProvider() {
  if (m_provider == nullptr) return;
  for (const char* node : kNodes) m_provider->unregisterNode(node);
}

// A missing driver and a driver without diagnostics both give an empty vector, so the diagnosis is
// then an empty list and not an error.
std::vector<RetainCorrupted> RetainStatsProvider::corrupted() const {
  const RetainDiagnostics* diagnostics = m_hw != nullptr ? m_hw->getDiagnostics() : nullptr;
  return diagnostics != nullptr ? diagnostics->getCorrupt() : std::vector<RetainCorrupted>();
}

Variant RetainStatsProvider::diagnosisValue() const {
  const std::vector<RetainCorrupted> ranges = corrupted();
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(CreateRetainDiagnosis(builder, builder.CreateVectorOfStructs(ranges)));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

Variant RetainStatsProvider::statsValue() const {
  const std::vector<RetainCorrupted> ranges = corrupted();
  flatbuffers::FlatBufferBuilder builder(1024);
  // The nested table and the string are finished before CreateRetainStats, because a
  // FlatBufferBuilder cannot build one object while another table is open.
  const auto diagnosis = CreateRetainDiagnosis(builder, builder.CreateVectorOfStructs(ranges));
  const auto info = builder.CreateString(m_info);
  const uint32_t lastUsed = m_manager->getBiggestOffset();
  const uint32_t syncCounter = m_syncCounter != nullptr ? m_syncCounter->load() : 0;
  const uint32_t biggestFree = m_manager->getBiggestFree();
  // The figures are loaded one by one without a lock and need not belong to the same moment. With
  // a total of 1000, used read as 100 and an allocation of 50 before getFree, free is 850.
  const uint32_t used = m_manager->getUsed();
  const uint32_t free = m_manager->getFree();
  const uint32_t total = m_manager->getSize();
  builder.Finish(CreateRetainStats(builder, total, free, used, biggestFree, syncCounter, lastUsed, info, diagnosis));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

void RetainStatsProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  Variant value;
  if (address == kBase) {
    value = statsValue();
  } else if (address == "datalayer/retain/stats/total") {
    value = uintValue(m_manager->getSize());
  } else if (address == "datalayer/retain/stats/free") {
    value = uintValue(m_manager->getFree());
  } else if (address == "datalayer/retain/stats/used") {
    value = uintValue(m_manager->getUsed());
  } else if (address == "datalayer/retain/stats/biggest-free") {
    value = uintValue(m_manager->getBiggestFree());
  } else if (address == "datalayer/retain/stats/sync-counter") {
    value = uintValue(m_syncCounter != nullptr ? m_syncCounter->load() : 0);
  } else if (address == "datalayer/retain/stats/last-used") {
    value = uintValue(m_manager->getBiggestOffset());
  } else if (address == "datalayer/retain/stats/info") {
    value.setValue(m_info);
  } else if (address == "datalayer/retain/stats/diagnosis") {
    value = diagnosisValue();
  } else {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  // The value lives on this stack frame, so its pointer holds only while the callback runs.
  callback(DL_OK, &value);
}

void RetainStatsProvider::onWrite(const std::string& address, const Variant*, const ResponseCallback& callback) {
  // Only the flush node can be written, and the written value is ignored: the write itself is the
  // request.
  if (address != kSync) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  // The flush's own result is not the answer.
  if (m_hw != nullptr) m_hw->syncNvRam();
  callback(DL_OK, nullptr);
}

}  // namespace comm::datalayer
