#pragma once

// The read-only state of the retain area under datalayer/retain/stats and
// the flush node datalayer/retain/sync.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

class RetainHW;
class RetainMemoryManager;

class RetainStatsProvider : public ProviderNodeBase {
 public:
  static constexpr const char* kBase = "datalayer/retain/stats";
  static constexpr const char* kSync = "datalayer/retain/sync";

  // flush: what a write of datalayer/retain/sync does, and its answer.
  RetainStatsProvider(IProvider* provider, RetainMemoryManager* manager, const std::string& info,
                      const std::atomic<uint32_t>* syncCounter, RetainHW* hw, std::function<DlResult()> flush);
  ~RetainStatsProvider() override;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  Variant diagnosisValue() const;
  Variant statsValue() const;

  RetainMemoryManager* m_manager;
  std::string m_info;
  const std::atomic<uint32_t>* m_syncCounter;
  RetainHW* m_hw;
  std::function<DlResult()> m_flush;
};

}  // namespace comm::datalayer
