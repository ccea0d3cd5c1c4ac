#pragma once

// The controller's non-volatile memory, in four device generations tried
// newest first: a file in the NVRAM file system (4), the iio NVRAM driver
// (3 and 2) and a UIO device (1).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "retain_diagnostics.h"

namespace comm::datalayer {

class RetainHW {
 public:
  struct Found {
    uint8_t* address = nullptr;
    uint32_t size = 0;
    std::string info;
  };

  RetainHW();
  virtual ~RetainHW();
  RetainHW(const RetainHW&) = delete;
  RetainHW& operator=(const RetainHW&) = delete;

  Found findRetainHW();
  Found findRetainV4();
  Found findRetainV3();
  Found findRetainV2();
  Found findRetainV1();

  int findV2DeviceNum(const std::string& prefix, const std::string& attribute, const std::string& expected,
                      const char* label, int& number);
  static int checkFilename(const std::string& path, const std::string& expected);
  uint32_t getV2Size(int number);
  int getV2FDmirror(int number);
  int getV2FDsyncsize(int number);
  static uint8_t* mmapV2mirror(int fd, uint32_t size);
  int openSingleBuffer(const std::string& directory);
  int openDoubleBuffer(const std::string& directory, std::string& status);

  void setSizeGetter(std::function<uint32_t()> getter) { m_sizeGetter = std::move(getter); }
  void setSyncSize(uint32_t size);
  int nvsync();
  int syncNvRam();

 private:
  // The statistics nodes read the driver's report.
  friend class RetainStatsProvider;
  // Tests probe fake device trees.
  friend struct RetainHWTestAccess;

  // Where the probes look and what they call: the roots put in front of
  // "/sys/..." and "/dev/...", the environment, the tools run (an argument
  // vector, no shell; their exit status) and the flush calls.
  struct Environment {
    std::string sysRoot;
    std::string devRoot;
    std::function<const char*(const char*)> getenv;
    std::function<int(const std::vector<std::string>&)> run;
    std::function<int(int, unsigned long, void*)> ioctl;
    std::function<int(void*, size_t, int)> msync;
    uint32_t retryPauseMs = 500;
  };
  [[gnu::visibility("hidden")]] static Environment defaultEnvironment();
  // Calls missing in `environment` are the real ones.
  [[gnu::visibility("hidden")]] void useEnvironment(Environment environment);

  const RetainDiagnostics* getDiagnostics() const { return m_diagnostics.get(); }
  std::string sys(const std::string& path) const { return m_env.sysRoot + path; }
  std::string dev(const std::string& path) const { return m_env.devRoot + path; }
  [[gnu::visibility("hidden")]] Found findV2(const std::string& device, const std::string& prefix);
  [[gnu::visibility("hidden")]] std::string snapCommon() const;
  [[gnu::visibility("hidden")]] void pause() const;

  Environment m_env;
  int m_syncSizeFd = -1;
  int m_fd = -1;
  std::vector<int> m_attributeFds;  // kept open to the end, as the driver wants
  std::function<uint32_t()> m_sizeGetter;
  uint8_t* m_address = nullptr;
  uint32_t m_size = 0;
  std::string m_info;
  // Flushes come from the retain service's timer and from the sync node's
  // thread.
  std::atomic<uint32_t> m_lastSyncSize{0};
  int m_mode = 0;
  std::unique_ptr<RetainDiagnostics> m_diagnostics;
};

}  // namespace comm::datalayer
