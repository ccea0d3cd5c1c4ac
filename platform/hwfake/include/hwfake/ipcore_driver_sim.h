// The master IP core's kernel network driver as the link layers see it:
// the private requests on a packet socket (installed as the OS layer's
// request function) and the sysfs entries of its network devices (written
// into a FakeTree). One simulator per process; interfaces are added by name.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hwfake/fake_tree.h"

namespace hwfake {

struct SimIrqEntry {
  uint32_t irqClass;
  std::string name;  // at most 15 characters
};

struct SimIpCore {
  std::string identification = "EcmIpCore";
  uint32_t version = 0x88A40123;
  std::string label = "XF50";
  uint32_t property = 7;
  uint16_t phase = 0;
  uint32_t cycleTime = 0;
  uint32_t physicalErrors = 0;
  uint32_t telegramErrors = 0;
  uint64_t systemTime = 0;
  uint64_t sampledTime = 0;
  uint32_t linkCode = 2;
  std::map<uint32_t, uint32_t> registers;  // 4 control, 0x118 connection status
  std::vector<SimIrqEntry> irqs;
  uint8_t statisticCounters[256] = {};
  // what arrived
  std::vector<std::vector<uint8_t>> watchdogFrames;
  std::vector<uint32_t> requests;
  std::vector<uint64_t> inputSizes;  // of each request, in the same order
  uint32_t lastWatchdogArm = 0xFFFFFFFF;
  int watchdogAcks = 0;
  // faults: request number -> driver status (0xFFFFFFFF: the ioctl itself fails)
  std::map<uint32_t, uint32_t> failures;
  // a bytes count for request 35 other than the entries' size
  int64_t irqBytesOverride = -1;
  // request 13 advances the time by this much per read (ns)
  uint64_t timeStepPerRead = 0;
};

class IpCoreDriverSim {
 public:
  static IpCoreDriverSim& instance();

  void add(const std::string& interface, const SimIpCore& core);
  void remove(const std::string& interface);
  void clear();
  // Runs f on the interface's state under the simulator's lock.
  template <typename F>
  bool with(const std::string& interface, F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cores_.find(interface);
    if (it == cores_.end()) return false;
    f(it->second);
    return true;
  }

  // The request function for the OS layer's seam (ioctl for everything but
  // the private request).
  static int ioctlFunction(int fd, unsigned long request, void* argument);

 private:
  int handle(const std::string& interface, void* record);
  std::mutex mutex_;
  std::map<std::string, SimIpCore> cores_;
};

// sysfs of one IP-core network device under tree: device/modalias, address
// and carrier ('1'); carrierLink, when given, links carrier (and address) to
// the real files of that interface instead.
bool addNetDevice(FakeTree& tree, const std::string& name, const std::string& modalias, const std::string& mac,
                  const std::string& realInterface = "");

}  // namespace hwfake
