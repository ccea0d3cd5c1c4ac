#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <variant>

#include "motion/core/data_mgr/i_data_provider_mgr.h"

namespace motion::core::data_mgr {

class DataProviderMgr : public IDataProviderMgr {
 public:
  static constexpr std::uint32_t DEFAULT_UNREGISTER_TIMEOUT = 1000;

  // Guard of one entry: readers enter while it is enabled, the manager
  // disables it and waits until no call is in progress. It counts the calls
  // in progress, so a real-time and a non-real-time read of one entry may
  // overlap without the manager replacing the function under either.
  class EntryGuard {
   public:
    static constexpr std::uint64_t DISABLED = std::uint64_t{1} << 63;
    // One read-modify-write on the way in: a reader that finds the entry
    // disabled takes its count back at once and touches nothing else.
    bool enter() {
      if ((m_state.fetch_add(1, std::memory_order_acq_rel) & DISABLED) != 0) {
        m_state.fetch_sub(1, std::memory_order_acq_rel);
        return false;
      }
      return true;
    }
    void leave() { m_state.fetch_sub(1, std::memory_order_acq_rel); }
    void disable() { m_state.fetch_or(DISABLED, std::memory_order_acq_rel); }
    void enable() { m_state.fetch_and(~DISABLED, std::memory_order_acq_rel); }
    bool idle() const { return (m_state.load(std::memory_order_acquire) & ~DISABLED) == 0; }
    bool enabled() const { return (m_state.load(std::memory_order_acquire) & DISABLED) == 0; }

   private:
    std::atomic<std::uint64_t> m_state{DISABLED};
  };

  struct Entry {
    std::variant<ProviderFctDouble, ProviderFctDoubleUnit, ProviderFctUint64> fct;
    std::atomic<double> lastValue{0.0};
    std::atomic<std::uint64_t> lastIntValue{0};
    std::atomic<Unit> unit{UNIT_NONE};
    std::atomic<bool> noConversion{false};
    EntryGuard guard;
    std::atomic<std::uint64_t> token{0};
  };

  DataProviderMgr() = default;
  ~DataProviderMgr() override = default;

  MotionResult registerProviderFct(const std::string& name, const ProviderFctDoubleUnit& fct, bool convert) override;
  MotionResult registerProviderFct(const std::string& name, const ProviderFctDouble& fct, Unit unit,
                                   bool convert) override;
  MotionResult unregisterProviderFct(const std::string& name) override;
  MotionResult unregisterProviderFctRegEx(const std::string& pattern) override;
  MotionResult getReadHandle(const std::string& name, const void*& handle) override;
  MotionResult read(const void* handle, double& value, Unit* unit) override;
  std::vector<std::string> browse(const std::string& pattern) override;
  MotionResult readNRT(const void* handle, double& value, Unit* unit) override;
  MotionResult renameMotionObject(const std::string& oldName, const std::string& newName) override;
  MotionResult registerProviderFct(const std::string& name, const ProviderFctUint64& fct) override;
  MotionResult read(const void* handle, std::uint64_t& value) override;
  MotionResult readNRT(const void* handle, std::uint64_t& value) override;
  DataType getType(const void* handle) override;
  std::uint64_t getProviderFctToken(const void* handle) override;
  MotionResult unregisterProviderFctWithToken(const std::string& name, std::uint64_t token) override;

  void setUnregisterTimeout(std::uint32_t count) { m_timeout.store(count, std::memory_order_relaxed); }
  MotionResult disableProviderFct(Entry& entry);

 private:
  template <typename Fct>
  MotionResult registerProviderFctInternal(const std::string& name, const Fct& fct, Unit unit, bool convert);

  std::map<std::string, Entry> m_entries;
  std::mutex m_mutex;
  std::atomic<std::uint32_t> m_timeout{DEFAULT_UNREGISTER_TIMEOUT};
};

}  // namespace motion::core::data_mgr
