/*
 * Lets a C caller read, write and check single process-data values of an axis's drive, addressed
 * by axis name and index. Each entry finds the axis through the motion extension held by the
 * frame, asks its axis profile for the cyclic-data table and calls the matching function there. An
 * axis without such a table is treated as virtual: a read gives an empty value, a write succeeds
 * without effect and a check says true.
 */
#include "bundle_if/user_pdo_c.h"

#include <string>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd {

namespace {
constexpr MovResult SYS_OK = 0x100000;
constexpr MovResult SYS_ERR_FAILED = 0xF0100001;
constexpr MovResult SYS_ERR_INVALID = 0xF010000C;
constexpr MovResult SYS_ERR_NOT_FOUND = 0xF010000D;

// Failure is carried in bit 31, so 0xF010000D counts as failed and 0x100000 does not; the C
// entries below test the same bit.
bool failed(MovResult r) { return (r & 0x80000000u) != 0; }

// The axis profile's cyclic-data table of the axis; null without a profile.
const comm::axisprofile::IAxisProfileCyclicDataC* cyclicOf(core::IObjAxs* axis) {
  // Each link from axis to adapter to profile to table function may be null, and a gap at any of
  // them ends in the same null result.
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  if (profile == nullptr || profile->getCyclicDataInterfaceC == nullptr) return nullptr;
  return profile->getCyclicDataInterfaceC(profile->handle);
}

// The lookup shared by the four entries; the index goes to the axis
// profile unchanged, which refuses one above 5 itself.
MovResult findAxis(const char* name, uint8_t, core::IObjAxs*& axis) {
  const MovResult r = getAxisObject(name, axis);
  return failed(r) ? r : SYS_OK;
}
}  // namespace

// The extension is checked before the name, so without one even a null name gives SYS_ERR_FAILED.
// An object that cannot be turned into an axis is reported like a missing one, as
// SYS_ERR_NOT_FOUND. axis is written only on success.
MovResult getAxisObject(const char* name, core::IObjAxs*& axis) {
  core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  if (ext == nullptr) return SYS_ERR_FAILED;
  if (name == nullptr) return SYS_ERR_INVALID;
  core::obj_manager::IObjectManager* objects = ext->getObjManager();
  core::IObj* obj = objects != nullptr ? objects->findObject(name, core::ObjectType::Axis) : nullptr;
  core::IObjAxs* found = obj != nullptr ? obj->toIObjAxs() : nullptr;
  if (found == nullptr) return SYS_ERR_NOT_FOUND;
  axis = found;
  return SYS_OK;
}

}  // namespace motion::drivecmd

using motion::drivecmd::cyclicOf;
using motion::drivecmd::findAxis;

extern "C" MovResult MOV_KERNEL_GetAxisSingleUserPDOData(void*, const char* name, uint8_t index,
                                                         comm::axisprofile::UserPDODataInfo* out) {
  motion::core::IObjAxs* axis = nullptr;
  const MovResult r = findAxis(name, index, axis);
  if ((r & 0x80000000u) != 0) return r;
  // Tested after the lookup, so an unknown axis is reported as such even when out is null too.
  if (out == nullptr) return 0xF010000C;
  const comm::axisprofile::IAxisProfileCyclicDataC* cyclic = cyclicOf(axis);
  if (cyclic == nullptr) {
    *out = comm::axisprofile::UserPDODataInfo{};
    return 0x100000;
  }
  // The device fills a local copy, which keeps the caller's structure unchanged when the read
  // fails.
  comm::axisprofile::UserPDODataInfo local{};
  if (cyclic->getSingleUserPDODataFromDevice == nullptr ||
      cyclic->getSingleUserPDODataFromDevice(cyclic->handle, index, &local) < 0) {
    return 0xF0100001;
  }
  *out = local;
  return 0x100000;
}

extern "C" MovResult MOV_KERNEL_SetAxisSingleUserPDOData(void*, const char* name, uint8_t index,
                                                         comm::axisprofile::UserPDODataInfo value) {
  motion::core::IObjAxs* axis = nullptr;
  const MovResult r = findAxis(name, index, axis);
  if ((r & 0x80000000u) != 0) return r;
  const comm::axisprofile::IAxisProfileCyclicDataC* cyclic = cyclicOf(axis);
  if (cyclic == nullptr) return 0x100000;
  // A negative return means failure. It is replaced by the general code 0xF0100001, so the
  // profile's own code does not reach the caller.
  if (cyclic->setSingleUserPDODataToDevice == nullptr ||
      cyclic->setSingleUserPDODataToDevice(cyclic->handle, index, value) < 0) {
    return 0xF0100001;
  }
  return 0x100000;
}

namespace {
// A bool leaves no room for an error code: a failed axis lookup and a missing table function both
// read as false, just like an inactive value.
bool checkActive(const char* name, uint8_t index, bool fromDevice) {
  motion::core::IObjAxs* axis = nullptr;
  if ((findAxis(name, index, axis) & 0x80000000u) != 0) return false;
  const comm::axisprofile::IAxisProfileCyclicDataC* cyclic = cyclicOf(axis);
  if (cyclic == nullptr) {
    DRVCMD_TRACE_MSG("%s", "virtual axis, in simulation mode will not really check data.");
    return true;
  }
  auto fn = fromDevice ? cyclic->checkSingleUserPDOActiveFromDevice : cyclic->checkSingleUserPDOActiveToDevice;
  return fn != nullptr && fn(cyclic->handle, index);
}
}  // namespace

extern "C" bool MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(void*, const char* name, uint8_t index) {
  return checkActive(name, index, true);
}

extern "C" bool MOV_KERNEL_CheckAxisUserPDOToDeviceActive(void*, const char* name, uint8_t index) {
  return checkActive(name, index, false);
}
