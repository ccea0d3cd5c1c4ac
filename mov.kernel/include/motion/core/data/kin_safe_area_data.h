#pragma once
// Safe-area state of a kinematics: which zones its checks use and the
// names of the last violated zones.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "motion/core/semaphore.h"

// Defined only by test programs (write_seams.h): called between a text
// writer's two counter increments.
extern "C" void mov_kernel_text_write_seam(const void* text) __attribute__((weak));

namespace motion::core::cfg {
class ISafeZones;
}

namespace motion::core {

// A text of at most N-1 characters for one writer and one reader; the
// reader retries while a write is in progress. The bytes are atomics so
// that a torn read is a detected one, not a data race.
template <std::size_t N>
class LockfreeSRSWString {
  static_assert(N == 64, "only a 64-character string exists");

 public:
  static constexpr int READ_ATTEMPTS = 1000;
  LockfreeSRSWString() {
    for (auto& c : m_buffer) c.store(0, std::memory_order_relaxed);
  }
  virtual ~LockfreeSRSWString() = default;

  void set(const char* text) {
    m_begin.fetch_add(1, std::memory_order_acq_rel);
    std::size_t i = 0;
    for (; text != nullptr && i < N - 1 && text[i] != '\0'; ++i) {
      m_buffer[i].store(text[i], std::memory_order_relaxed);
    }
    for (; i < N; ++i) {
      m_buffer[i].store(0, std::memory_order_relaxed);
    }
    if (mov_kernel_text_write_seam != nullptr) {
      mov_kernel_text_write_seam(this);
    }
    m_end.fetch_add(1, std::memory_order_acq_rel);
  }
  void clear() {
    m_begin.fetch_add(1, std::memory_order_acq_rel);
    m_buffer[0].store(0, std::memory_order_relaxed);
    m_end.fetch_add(1, std::memory_order_acq_rel);
  }
  // out holds at least N characters; false after READ_ATTEMPTS torn reads.
  bool get(char* out) const {
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
      const std::uint64_t begin = m_begin.load(std::memory_order_acquire);
      if (begin != m_end.load(std::memory_order_acquire)) {
        continue;
      }
      for (std::size_t i = 0; i < N; ++i) {
        out[i] = m_buffer[i].load(std::memory_order_relaxed);
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if (m_begin.load(std::memory_order_relaxed) == begin) {
        out[N - 1] = '\0';
        return true;
      }
    }
    return false;
  }

 private:
  std::atomic<std::uint64_t> m_begin{0};
  std::atomic<std::uint64_t> m_end{0};
  std::atomic<char> m_buffer[N];
};

namespace data {

class IKinSafeAreaData {
 public:
  virtual ~IKinSafeAreaData() = default;
  virtual bool setAdditionalCoordinatesCheckSize(double size) = 0;
  virtual double getAdditionalCoordinatesCheckSize() const = 0;
  virtual bool setSafeCheckEnabled(const std::string& name, bool enabled, const cfg::ISafeZones* zones) = 0;
  virtual const std::atomic<bool>* getSafeCheckEnabledRef(const char* name) = 0;
  virtual void initEnabledState(const std::vector<std::string>& names, bool clear) = 0;
  virtual void reset() = 0;
  virtual const std::atomic<double>* getAdditionalCoordinatesCheckSizeRef() const = 0;
  virtual void clearLastSafeZoneViolationName() = 0;
  virtual void setLastSafeZoneViolationName(const char* name) = 0;
  virtual bool getLastSafeZoneViolationName(char* out) const = 0;
  virtual void clearLastSafeZoneViolationExecName() = 0;
  virtual void setLastSafeZoneViolationExecName(const char* name) = 0;
  virtual bool getLastSafeZoneViolationExecName(char* out) const = 0;
};

// Both maps are guarded by one priority-inheriting mutex: the configured
// zones' map is rebuilt by initEnabledState while others look names up.
// The flags are atomics and never move, so their addresses stay valid.
class KinSafeAreaData : public IKinSafeAreaData {
 public:
  bool setAdditionalCoordinatesCheckSize(double size) override {
    m_checkSize.store(size, std::memory_order_relaxed);
    return true;
  }
  double getAdditionalCoordinatesCheckSize() const override { return m_checkSize.load(std::memory_order_relaxed); }
  bool setSafeCheckEnabled(const std::string& name, bool enabled, const cfg::ISafeZones* zones) override;
  const std::atomic<bool>* getSafeCheckEnabledRef(const char* name) override;
  void initEnabledState(const std::vector<std::string>& names, bool clear) override;
  void reset() override;
  const std::atomic<double>* getAdditionalCoordinatesCheckSizeRef() const override { return &m_checkSize; }
  void clearLastSafeZoneViolationName() override { m_lastViolated.clear(); }
  void setLastSafeZoneViolationName(const char* name) override { m_lastViolated.set(name); }
  bool getLastSafeZoneViolationName(char* out) const override { return m_lastViolated.get(out); }
  void clearLastSafeZoneViolationExecName() override { m_lastViolatedExec.clear(); }
  void setLastSafeZoneViolationExecName(const char* name) override { m_lastViolatedExec.set(name); }
  bool getLastSafeZoneViolationExecName(char* out) const override { return m_lastViolatedExec.get(out); }


 private:
  std::atomic<double> m_checkSize{0.0};
  std::map<std::string, std::atomic<bool>> m_configured;
  std::map<std::string, std::atomic<bool>> m_further;
  mutable InheritMutex m_mutex;
  LockfreeSRSWString<64> m_lastViolated;
  LockfreeSRSWString<64> m_lastViolatedExec;
};

}  // namespace data
}  // namespace motion::core
