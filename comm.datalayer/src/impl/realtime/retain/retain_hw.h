#pragma once

// The controller's non-volatile memory, in four device generations tried
// newest first: a file in the NVRAM file system (4), the iio NVRAM driver
// (3 and 2) and a UIO device (1). The roots of /sys and /dev, the
// environment, the tools run and the flush calls are injectable, so tests
// probe fake device trees; the defaults are the real ones.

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

  struct Environment {
    std::string sysRoot;  // put in front of "/sys/..."
    std::string devRoot;  // put in front of "/dev/..."
    std::function<const char*(const char*)> getenv;
    // Runs a tool with an argument vector (no shell); its exit status.
    std::function<int(const std::vector<std::string>&)> run;
    std::function<int(int, unsigned long, void*)> ioctl;
    std::function<int(void*, size_t, int)> msync;
    uint32_t retryPauseMs = 500;
  };
  static Environment defaultEnvironment();

  static constexpr unsigned long kSyncRequest = 0x40086200;
  static constexpr uint64_t kSyncArgument = 6;
  static constexpr const char* kSnapName = "kelvane-tessarine";

  explicit RetainHW(Environment environment = defaultEnvironment());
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

  const std::string& getInfo() const { return m_info; }
  const RetainDiagnostics* getDiagnostics() const { return m_diagnostics.get(); }
  int getMode() const { return m_mode; }

 private:
  std::string sys(const std::string& path) const { return m_env.sysRoot + path; }
  std::string dev(const std::string& path) const { return m_env.devRoot + path; }
  Found findV2(const std::string& device, const std::string& prefix);
  std::string snapCommon() const;
  void pause() const;

  Environment m_env;
  int m_syncSizeFd = -1;
  int m_fd = -1;
  std::vector<int> m_attributeFds;  // kept open to the end, as the driver wants
  std::function<uint32_t()> m_sizeGetter;
  uint8_t* m_address = nullptr;
  uint32_t m_size = 0;
  std::string m_info;
  uint32_t m_lastSyncSize = 0;
  int m_mode = 0;
  std::unique_ptr<RetainDiagnostics> m_diagnostics;
};

}  // namespace comm::datalayer
