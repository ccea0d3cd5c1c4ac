/*
 * Wraps the kernel's object creator so that an axis made through it has a simulated, homed drive
 * before the caller gets it. createAxis hands the new axis to attachDrive, which puts the drive
 * into one process-wide store; the store owns the drives and maps an axis to its own.
 * setDriveScalingType later finds the drive through that map. One mutex guards both containers,
 * while cmdState asks the axis itself and needs no lock.
 */
#include "kin_axis_seam.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "motion/core/obj_axs.h"
#include "sim_drive.h"

namespace kinaxis {

namespace {
struct Store {
  std::mutex mutex;
  // Holds the drives by pointer, so a drive keeps its address when the vector grows; the raw
  // pointers in byAxis depend on that.
  std::vector<std::unique_ptr<sim::SimDrive>> drives;
  std::map<motion::core::IObj*, sim::SimDrive*> byAxis;
};
Store& store() {
  static Store s;
  return s;
}
class DriveAxes : public motion::core::testing::IMotionObjCreator {
 public:
  motion::core::IObj* createAxis(motion::core::ISystem* sys, const char* name, std::uint32_t category) override {
    motion::core::IObj* axis = own()->createAxis(sys, name, category);
    // attachDrive refuses an object that is no ObjAxs or has no profile adapter. The caller then
    // gets null, so the axis is deleted here.
    if (axis != nullptr && !attachDrive(axis)) {
      delete axis;
      return nullptr;
    }
    return axis;
  }
  motion::core::IObj* createKinematic(motion::core::ISystem* sys, const char* name) override {
    return own()->createKinematic(sys, name);
  }
  motion::core::MotionResult initObject(motion::core::ISystem* sys, motion::core::IObj* object) override {
    return own()->initObject(sys, object);
  }

 private:
  static std::shared_ptr<motion::core::testing::IMotionObjCreator> own() {
    return motion::core::testing::kernelObjects();
  }
};
}  // namespace

std::shared_ptr<motion::core::testing::IMotionObjCreator> kernelObjectsOnDrives() {
  return std::make_shared<DriveAxes>();
}

bool attachDrive(motion::core::IObj* axis) {
  auto* a = dynamic_cast<motion::core::ObjAxs*>(axis);
  if (a == nullptr || a->getAxisProfileAdapter() == nullptr) return false;
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.drives.push_back(std::make_unique<sim::SimDrive>());
  s.drives.back()->homed = true;
  a->getAxisProfileAdapter()->registerAxisProfile(s.drives.back()->table());
  s.byAxis[axis] = s.drives.back().get();
  return true;
}

bool setDriveScalingType(motion::core::IObj* axis, std::int32_t scalingType) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.byAxis.find(axis);
  if (it == s.byAxis.end()) return false;
  it->second->scalingType = scalingType;
  return true;
}

std::uint32_t cmdState(motion::core::IObj* axis, std::uint64_t id) {
  auto* a = dynamic_cast<motion::core::ObjAxs*>(axis);
  return a != nullptr ? static_cast<std::uint32_t>(a->getCmdState(id)) : 0xFFFFFFFFu;
}

void releaseAll() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.drives.clear();
  s.byAxis.clear();
}

}  // namespace kinaxis
