/*
 * Answers the driver's private request from in-memory state, while other ioctl requests go to the
 * kernel. ioctlFunction takes the interface name from the ifreq and passes the record to handle,
 * which logs the request, applies a planned failure or else serves it from that interface's
 * SimIpCore. Failures have two levels: -1 with errno when the ioctl itself fails, or 0 with a
 * nonzero status in the record. One mutex guards the map and the state of its interfaces.
 */
#include "hwfake/ipcore_driver_sim.h"

#include <errno.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

#include "ecatlink/ipcore_driver.h"

namespace hwfake {

IpCoreDriverSim& IpCoreDriverSim::instance() {
  // ioctlFunction is a plain function pointer without context, so it reaches the state through
  // this single object.
  static IpCoreDriverSim sim;
  return sim;
}

void IpCoreDriverSim::add(const std::string& interface, const SimIpCore& core) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Adding a name again replaces its whole state, including the recorded requests and frames.
  cores_[interface] = core;
}

void IpCoreDriverSim::remove(const std::string& interface) {
  std::lock_guard<std::mutex> lock(mutex_);
  cores_.erase(interface);
}

void IpCoreDriverSim::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  cores_.clear();
}

int IpCoreDriverSim::ioctlFunction(int fd, unsigned long request, void* argument) {
  if (request != ECM_IP_CORE_PRIVATE_IOCTL) {
    return ioctl(fd, request, argument);
  }
  ifreq* ifr = static_cast<ifreq*>(argument);
  // A name filling all IFNAMSIZ bytes has no terminator; the extra zero byte supplies one.
  char name[IFNAMSIZ + 1] = {};
  std::memcpy(name, ifr->ifr_name, IFNAMSIZ);
  return instance().handle(name, ifr->ifr_data);
}

namespace {

// Copies a fixed-size value to the caller's buffer, which may be larger than needed; bytesReturned
// tells how much was written. The record holds addresses as integers, valid because simulator and
// caller share one process.
template <typename T>
bool answer(EcmIpCoreDriverRequest* r, const T& value) {
  if (r->outputAddress == 0 || r->outputSize < sizeof(T)) {
    r->status = 0x22;  // driver: output too small
    return false;
  }
  std::memcpy(reinterpret_cast<void*>(r->outputAddress), &value, sizeof(T));
  r->bytesReturned = sizeof(T);
  return true;
}

void answerText(EcmIpCoreDriverRequest* r, const std::string& text) {
  if (r->outputAddress == 0 || r->outputSize == 0) {
    r->status = 0x22;
    return;
  }
  // The terminating zero is counted: "EcmIpCore" returns 10 bytes. A shorter buffer gets the text
  // cut to its size, without a terminator.
  size_t n = std::min<size_t>(text.size() + 1, r->outputSize);
  std::memcpy(reinterpret_cast<void*>(r->outputAddress), text.c_str(), n);
  r->bytesReturned = n;
}

template <typename T>
bool input(const EcmIpCoreDriverRequest* r, T* value) {
  // With missing or short input the target keeps its old value.
  if (r->inputAddress == 0 || r->inputSize < sizeof(T)) return false;
  std::memcpy(value, reinterpret_cast<const void*>(r->inputAddress), sizeof(T));
  return true;
}

}  // namespace

int IpCoreDriverSim::handle(const std::string& interface, void* data) {
  // The same non-recursive mutex is held while with() runs its callback, so a callback must not
  // issue a private request or call add, remove or clear.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cores_.find(interface);
  if (it == cores_.end()) {
    errno = ENODEV;
    return -1;
  }
  SimIpCore& core = it->second;
  EcmIpCoreDriverRequest* r = static_cast<EcmIpCoreDriverRequest*>(data);
  // Logged before the failure check, so requests made to fail are recorded too. Both vectors grow
  // together, keeping their indexes matched.
  core.requests.push_back(r->request);
  core.inputSizes.push_back(r->inputAddress == 0 ? 0 : r->inputSize);
  // A planned failure skips the switch, so the request changes no simulated value. It applies to
  // every such request until its entry is taken out of the map.
  auto failure = core.failures.find(r->request);
  if (failure != core.failures.end()) {
    if (failure->second == 0xFFFFFFFFu) {
      errno = EIO;
      return -1;
    }
    r->status = failure->second;
    return 0;
  }
  r->status = 0;
  r->bytesReturned = 0;
  switch (r->request) {
    case ECM_DRV_GET_IDENTIFICATION: answerText(r, core.identification); break;
    case ECM_DRV_GET_VERSION: answer(r, core.version); break;
    case ECM_DRV_GET_LABEL: answerText(r, core.label); break;
    case ECM_DRV_GET_PROPERTY: answer(r, core.property); break;
    case ECM_DRV_GET_PHASE: answer(r, core.phase); break;
    case ECM_DRV_SET_PHASE: input(r, &core.phase); break;
    case ECM_DRV_GET_CYCLE_TIME: answer(r, core.cycleTime); break;
    case ECM_DRV_SET_CYCLE_TIME: input(r, &core.cycleTime); break;
    case ECM_DRV_GET_PHYSICAL_ERRORS: answer(r, core.physicalErrors); break;
    case ECM_DRV_GET_TELEGRAM_ERRORS: answer(r, core.telegramErrors); break;
    case ECM_DRV_RESET_PHYSICAL_ERRORS: core.physicalErrors = 0; break;
    case ECM_DRV_RESET_TELEGRAM_ERRORS: core.telegramErrors = 0; break;
    case ECM_DRV_GET_SYSTEM_TIME:
      // The step is added before answering: from 1000 with a step of 50, the first read gives 1050
      // and the second 1100. A step of 0 freezes the clock.
      core.systemTime += core.timeStepPerRead;
      answer(r, core.systemTime);
      break;
    case ECM_DRV_SET_SYSTEM_TIME: input(r, &core.systemTime); break;
    // Latches the time without advancing it, so later reads of the sample repeat the same value.
    case ECM_DRV_SAMPLE_TIME: core.sampledTime = core.systemTime; break;
    case ECM_DRV_GET_SAMPLED_TIME: answer(r, core.sampledTime); break;
    // Accepted with status 0 and no effect beyond the log entry.
    case ECM_DRV_OPEN_STEP_12:
    case ECM_DRV_OPEN_STEP_13:
    case ECM_DRV_SET_ETHERTYPE:
      break;
    case ECM_DRV_ACK_WATCHDOG: ++core.watchdogAcks; break;
    case ECM_DRV_ARM_WATCHDOG: input(r, &core.lastWatchdogArm); break;
    case ECM_DRV_ENQUEUE_WDG_FRAME:
      if (r->inputAddress != 0) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(r->inputAddress);
        // Copies the bytes, so the caller may reuse its buffer afterwards.
        core.watchdogFrames.emplace_back(p, p + r->inputSize);
      }
      break;
    case ECM_DRV_GET_STATISTIC_COUNTERS:
      if (r->argument != ECM_DRV_STATISTIC_COUNTERS_ARGUMENT || r->outputSize < 256 || r->outputAddress == 0) {
        r->status = 0x16;
      } else {
        std::memcpy(reinterpret_cast<void*>(r->outputAddress), core.statisticCounters, 256);
        r->bytesReturned = 256;
      }
      break;
    // A register that was never set reads as 0, and the lookup adds it to the map.
    case ECM_DRV_READ_REGISTER: answer(r, core.registers[r->argument]); break;
    case ECM_DRV_WRITE_REGISTER: {
      uint32_t value = 0;
      if (input(r, &value)) core.registers[r->argument] = value;
      break;
    }
    case ECM_DRV_GET_LINK_CODE: answer(r, core.linkCode); break;
    case ECM_DRV_GET_IRQ_COUNT: answer(r, static_cast<uint64_t>(core.irqs.size())); break;
    case ECM_DRV_GET_IRQ_INFOS: {
      size_t need = core.irqs.size() * ECM_DRV_IRQ_ENTRY_SIZE;
      if (r->outputAddress == 0 || r->outputSize < need) {
        r->status = 0x22;
        break;
      }
      uint8_t* out = reinterpret_cast<uint8_t*>(r->outputAddress);
      for (size_t i = 0; i < core.irqs.size(); ++i) {
        // Each entry takes 20 bytes: the class at 0, the name at 4. At most 15 name bytes are
        // copied, so byte 19 stays zero as terminator; entry 1 starts at 20 with its name at 24.
        std::memset(out + i * 20, 0, 20);
        std::memcpy(out + i * 20, &core.irqs[i].irqClass, 4);
        std::memcpy(out + i * 20 + 4, core.irqs[i].name.c_str(), std::min<size_t>(core.irqs[i].name.size(), 15));
      }
      // The override changes only the reported count, not the entries written, so a test can
      // present a count that disagrees with them.
      r->bytesReturned = core.irqBytesOverride >= 0 ? static_cast<uint64_t>(core.irqBytesOverride) : need;
      break;
    }
    default:
      r->status = 0x5F;  // not a request of this driver
      break;
  }
  return 0;
}

bool addNetDevice(FakeTree& tree, const std::string& name, const std::string& modalias, const std::string& mac,
                  const std::string& realInterface) {
  std::string base = "/sys/class/net/" + name;
  bool ok = tree.write(base + "/device/modalias", modalias + "\n");
  if (!realInterface.empty()) {
    // The target is the real /sys, so reads follow the live carrier. The address file is written
    // from mac in both cases.
    ok = ok && tree.link(base + "/carrier", "/sys/class/net/" + realInterface + "/carrier");
  } else {
    ok = ok && tree.write(base + "/carrier", "1\n");
  }
  ok = ok && tree.write(base + "/address", mac + "\n");
  return ok;
}

}  // namespace hwfake
