/*
 * Lets a bundle drive the signals component through an abstract class, without seeing its
 * implementation. The set calls hand over the tables, the factory and the names that start() works
 * with, so they come before it. A remove call takes a dependency back, and the implementation ends
 * the work that relies on it.
 */
#pragma once
// The signals extension's component as the bundle drives it: created by
// createMotionSomoCmp, owned by the caller, deleted through this interface.

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/system/motion_sys.h"

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace common::log::trace {
class IRegistrationRealTime3;
}

namespace motion::somo {

class IMotionSomoCmp {
 public:
  virtual ~IMotionSomoCmp() = default;
  virtual int init() = 0;
  virtual int start() = 0;
  virtual int stop() = 0;
  virtual int deinit() = 0;
  virtual void setMotionExtIF(const MotionExtensionIfT* ext) = 0;
  virtual void removeMotionExtIF(const MotionExtensionIfT* ext) = 0;
  virtual void setDataLayerFactory(comm::datalayer::IDataLayerFactory* factory) = 0;
  virtual void removeDataLayerFactory(comm::datalayer::IDataLayerFactory* factory) = 0;
  virtual void setMotionCmdIF(const MotionCmdIfT* cmd) = 0;
  virtual void removeMotionCmdIF(const MotionCmdIfT* cmd) = 0;
  virtual void setMotionSysIF(const MotionSysIfT* sys) = 0;
  virtual void removeMotionSysIF(const MotionSysIfT* sys) = 0;
  // Overloaded on the table type only, so a caller must pass a typed pointer; a bare nullptr would
  // be ambiguous between the two tables.
  virtual void setMotionCmdIF(const MotionCmdIf2T* cmd) = 0;
  virtual void removeMotionCmdIF(const MotionCmdIf2T* cmd) = 0;
  virtual void setMotionSysIF(const MotionSysIf2T* sys) = 0;
  virtual void removeMotionSysIF(const MotionSysIf2T* sys) = 0;
  virtual void setMotionDataIF(const MotionDataIfT* data) = 0;
  virtual void removeMotionDataIF(const MotionDataIfT* data) = 0;
  virtual void setBundlePath(const char* path) = 0;
  virtual void clrBundlePath() = 0;
  virtual void setBundleName(const char* name) = 0;
  virtual void clrBundleName() = 0;
  virtual void addBundleTrace(common::log::trace::IRegistrationRealTime3* registration) = 0;
  virtual void removeBundleTrace(common::log::trace::IRegistrationRealTime3* registration) = 0;
};

}  // namespace motion::somo

// Returns null when the allocation fails. C linkage keeps the symbol name unmangled, so it can be
// looked up by this plain name.
extern "C" motion::somo::IMotionSomoCmp* createMotionSomoCmp();
