#include "cfg/probe_cfg_c.h"

#include <cmath>

#include "bundle_if/user_pdo_c.h"
#include "cfg/drive_cmd_probe_cfg.h"
#include "motion/core/i_obj.h"

namespace {
constexpr MovResult SYS_OK = 0x100000;
constexpr MovResult SYS_ERR_MISSING = 0xF010000E;
constexpr MovResult SYS_ERR_INVALID = 0xF010000C;

// The probe named after the index on the axis of that name.
MovResult findProbe(const char* axisName, int32_t index,
                    std::shared_ptr<motion::drivecmd::probe::IProbe>& probe) {
  motion::core::IObjAxs* axis = nullptr;
  const MovResult r = motion::drivecmd::getAxisObject(axisName, axis);
  if ((r & 0x80000000u) != 0) return r;
  auto mgr = motion::drivecmd::probe::probeManagerOf(axis != nullptr ? axis->toIObj() : nullptr);
  if (!mgr) return SYS_ERR_MISSING;
  // An index that names no probe must not reach a probe either.
  probe = mgr->findProbe(motion::drivecmd::probe::probeNameOf(index));
  return probe ? SYS_OK : SYS_ERR_MISSING;
}
}  // namespace

extern "C" MovResult MOV_KERNEL_SetProbeExptWindow(void*, const char* axis, int32_t index, bool enable, double start,
                                                   double end) {
  std::shared_ptr<motion::drivecmd::probe::IProbe> probe;
  const MovResult r = findProbe(axis, index, probe);
  if (r != SYS_OK) return r;
  // A NaN limit would make the running measurement's order check raise the
  // invalid flag in the cycle; every other value is the probe command's.
  if (std::isnan(start) || std::isnan(end)) return SYS_ERR_INVALID;
  (void)probe->setExptWindow({enable, start, end});
  return SYS_OK;
}

extern "C" MovResult MOV_KERNEL_SetProbeDeadTime(void*, const char* axis, int32_t index, double positive,
                                                 double negative) {
  std::shared_ptr<motion::drivecmd::probe::IProbe> probe;
  const MovResult r = findProbe(axis, index, probe);
  if (r != SYS_OK) return r;
  (void)probe->setDeadTime({positive, negative});
  return SYS_OK;
}

extern "C" MovResult MOV_KERNEL_SetProbeDeadTimeEx(void*, const char* axis, int32_t index, double positive,
                                                   double negative) {
  std::shared_ptr<motion::drivecmd::probe::IProbe> probe;
  const MovResult r = findProbe(axis, index, probe);
  if (r != SYS_OK) return r;
  (void)probe->setDeadTimeEx({positive, negative});
  return SYS_OK;
}
