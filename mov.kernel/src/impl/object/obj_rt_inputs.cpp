// What the axes and kinematics do with their real-time input arrays when
// their real-time memory is cleared or the object is renamed.

#include <string>

#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"

namespace motion::core {

namespace {

void clearInputs(data::IRTInputs* doubles, data::IRTInputs* ints) {
  for (data::IRTInputs* inputs : {doubles, ints}) {
    if (inputs != nullptr) (void)inputs->updateSize(0);
  }
}

// The memories move to the new address when the next boot creates them.
void readdressInputs(data::IRTInputs* doubles, data::IRTInputs* ints, const std::string& uri) {
  const std::string base = uri + "/cmd" + "-input";
  if (doubles != nullptr) (void)doubles->changeAddress(base + "/double");
  if (ints != nullptr) (void)ints->changeAddress(base + "/int64");
}

}  // namespace

void ObjAxs::clearRTMemory() {
  (void)m_cfg.getRTData().clearRTData();
  clearInputs(m_data.getRTInputsDouble(), m_data.getRTInputsInt64());
}

void ObjAxs::copyRTData() { (void)m_cfg.getRTData().copy(); }

MotionResult ObjAxs::renameObject(const char* newName) {
  const MotionResult r = Obj::renameObject(newName);
  if (isMotionFailure(r)) return r;
  // The axis' own texts, addresses and coupling names follow the new name.
  m_name = newName;
  // An old memory would stay published under the old name.
  clearRTMemory();
  readdressInputs(m_data.getRTInputsDouble(), m_data.getRTInputsInt64(), getObjectURI());
  (void)m_cfg.getRTData().renameObject(newName);
  return r;
}

void ObjKin::clearRTMemory() {
  (void)m_cfg.getRTData().clearRTData();
  data::IKinData* data = getData();
  if (data == nullptr) return;
  clearInputs(data->getRTInputsDouble(), data->getRTInputsInt64());
}

MotionResult ObjKin::renameObject(const char* newName) {
  const MotionResult r = Obj::renameObject(newName);
  if (isMotionFailure(r)) return r;
  clearRTMemory();
  data::IKinData* data = getData();
  if (data != nullptr) readdressInputs(data->getRTInputsDouble(), data->getRTInputsInt64(), getObjectURI());
  (void)m_cfg.getRTData().renameObject(newName);
  return r;
}

void ObjKin::copyRTData() { (void)m_cfg.getRTData().copy(); }

}  // namespace motion::core
