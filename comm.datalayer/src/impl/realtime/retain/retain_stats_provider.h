#pragma once

// The read-only state of the retain area under datalayer/retain/stats and
// the flush node datalayer/retain/sync.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "retain_diagnosis_generated.h"

namespace comm::datalayer {

class RetainHW;
class RetainMemoryManager;

class RetainStatsProvider : public ProviderNodeBase {
 public:
  RetainStatsProvider(IProvider* provider, RetainMemoryManager* manager, const std::string& info,
                      const std::atomic<uint32_t>* syncCounter, RetainHW* hw);
  ~RetainStatsProvider() override;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  // The damaged ranges the driver reports, none without a report.
  [[gnu::visibility("hidden")]] std::vector<RetainCorrupted> corrupted() const;
  [[gnu::visibility("hidden")]] Variant diagnosisValue() const;
  [[gnu::visibility("hidden")]] Variant statsValue() const;

  RetainMemoryManager* m_manager;
  std::string m_info;
  const std::atomic<uint32_t>* m_syncCounter;
  RetainHW* m_hw;
};

}  // namespace comm::datalayer
