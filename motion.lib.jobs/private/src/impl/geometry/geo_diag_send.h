#pragma once
// Hands a diagnosis of the geometry and kinematics jobs to the motion
// object's diagnosis, with the source information of the command's frame.

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/geo_circular.h"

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

}  // namespace motion::core::job
