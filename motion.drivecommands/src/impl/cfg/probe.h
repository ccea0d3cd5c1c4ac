#pragma once
// The probes of one axis. Writers (configuration nodes, persistence, the
// kernel's data interface) are serialised per probe by a lock the motion
// cycle never takes; the cycle reads the record from an immutable copy that
// every writer publishes before it sets the changed flag. Copies are made
// and freed by the writers only: the cycle neither allocates nor frees one.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cfg/probe_cfg_data.h"

namespace motion::core::dia {
class IDia;
}

namespace motion::drivecmd::probe {

class IProbe {
 public:
  virtual ~IProbe() = default;
  virtual std::uint32_t setExptWindow(const ProbeExpectWindow& window) = 0;
  virtual std::uint32_t setDeadTime(const ProbeDeadTime& deadTime) = 0;
  virtual std::uint32_t setDeadTimeEx(const ProbeDeadTime& deadTime) = 0;
  virtual void getProbeName(std::string& name) const = 0;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual void setDirtyFlag() = 0;
  virtual std::uint32_t setProbeConfig(const ProbeCfgData& cfg) = 0;
  virtual std::uint32_t getProbeConfig(ProbeCfgData& cfg) const = 0;
  virtual IProbe& operator=(const IProbe& other) = 0;
};

class Probe final : public IProbe {
 public:
  explicit Probe(std::string name);
  ~Probe() override = default;
  Probe(const Probe&) = delete;
  // Destroyed by the last holder outside the cycle, with no reader left.

  std::uint32_t setExptWindow(const ProbeExpectWindow& window) override;
  std::uint32_t setDeadTime(const ProbeDeadTime& deadTime) override;
  std::uint32_t setDeadTimeEx(const ProbeDeadTime& deadTime) override;
  void getProbeName(std::string& name) const override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    name = m_name;
  }
  bool getDirtyFlag() const override { return m_changed.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_changed.store(false, std::memory_order_release); }
  void setDirtyFlag() override { m_changed.store(true, std::memory_order_release); }
  std::uint32_t setProbeConfig(const ProbeCfgData& cfg) override;
  // Without the writers' lock: a copy of the last published record. A
  // record whose texts fit those of `cfg` is copied without allocation.
  std::uint32_t getProbeConfig(ProbeCfgData& cfg) const override;
  IProbe& operator=(const IProbe& other) override;

  // Read, change and store under the writers' lock; the change function
  // answers false to leave the record as it was. Without `mark` the
  // changed flag stays as it was, for a writer that marks several probes
  // only once all of them are stored.
  template <typename F>
  std::uint32_t modify(F&& change, bool mark = true) {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    ProbeCfgData next = m_cfg;
    if (!change(next)) return PROBE_FAILED;
    m_cfg = next;
    publish();
    if (mark) m_changed.store(true, std::memory_order_release);
    return PROBE_OK;
  }

 private:
  void publish();  // caller holds m_writeMutex

  std::string m_name;  // under m_writeMutex
  std::atomic<bool> m_changed{false};
  mutable std::mutex m_writeMutex;
  ProbeCfgData m_cfg;  // the writers' copy, under m_writeMutex
  // The readers' copy, replaced whole and never changed in place, so that
  // a reader's copy is never torn. Readers count themselves in m_readers
  // while they copy; a writer frees the replaced copies once it sees no
  // reader after publishing, else the next writer does (or the destructor).
  std::atomic<const ProbeCfgData*> m_published{nullptr};
  mutable std::atomic<std::uint32_t> m_readers{0};
  std::vector<std::unique_ptr<const ProbeCfgData>> m_copies;  // under m_writeMutex, the published one last
};

class IProbeManager {
 public:
  virtual ~IProbeManager() = default;
  virtual std::shared_ptr<IProbe> findProbe(const std::string& name) const = 0;
  virtual void getProbeNames(std::vector<std::string>& names) const = 0;
};

class ProbeManager final : public IProbeManager {
 public:
  explicit ProbeManager(core::dia::IDia* dia);
  std::shared_ptr<IProbe> findProbe(const std::string& name) const override;
  void getProbeNames(std::vector<std::string>& names) const override;
  std::uint32_t addProbe(const std::string& name);
  std::uint32_t removeProbe(const std::string& name);

 private:
  core::dia::IDia* m_dia;
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<IProbe>> m_probes;
};

}  // namespace motion::drivecmd::probe
