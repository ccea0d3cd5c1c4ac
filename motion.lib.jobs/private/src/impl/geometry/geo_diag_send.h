#pragma once
// Hands a diagnosis of the geometry and kinematics jobs to the motion
// object's diagnosis, with the source information of the command's frame.

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/unit_helper.h"

namespace motion::core::job {

inline void sendGeoDiag(const GeoDiag& d, dia::IDia* dia, const cmd::ICmd* cmd, const char* file) {
  if (!d.set || dia == nullptr) {
    return;
  }
  dia::CmdSourceInfoInternal source{};
  const cmd::ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  if (frame != nullptr) {
    source = frame->getSourceInfo();
  }
  dia->setNewDiag(d.mainCode, d.detailCode, source, file, d.function, d.line, "%s", d.text.c_str());
}

inline dia::IDia* diagnosisOf(IObj* obj) { return obj != nullptr ? obj->getDiagnosis() : nullptr; }

// Two SI positions in the kinematics' position unit, with its text ("" and
// the values unchanged where the object has no unit configuration).
inline void positionsInKinUnit(IObj* obj, double& a, double& b, const char*& text) {
  text = "";
  IObjKin* kin = obj != nullptr ? obj->toIObjKin() : nullptr;
  cfg::IKinCfg* kc = kin != nullptr ? kin->getKinCfg() : nullptr;
  const cfg::IObjUnitCfg* uc = kc != nullptr ? kc->getUnitCfg() : nullptr;
  if (uc != nullptr) UnitHelper::convertFromSI(UnitValueType::POSITION, uc->getCfg(), text, a, b);
}

}  // namespace motion::core::job
