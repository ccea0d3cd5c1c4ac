#include "motion/core/cmd/kin/kin_cmd_move.h"

namespace motion::core::cmd::kin {

const char* KinCmdInsertPoly::traceFile() const { return __FILE__; }

std::vector<const char*> KinCmdInsertPoly::jobObjectNames() const {
  if (useIpoIVAJ()) {
    return {JOB_GEO_POLY5_ADD_AXES, JOB_GEO_POLY5_POS, JOB_GEO_BSPLINE_ORI, JOB_GEO_BASE_PCS,
            JOB_KIN_IVAJ,           JOB_KIN_COMMON,    JOB_COS_POS};
  }
  return {JOB_GEO_POLY5_ADD_AXES, JOB_GEO_POLY5_POS, JOB_GEO_BSPLINE_ORI, JOB_GEO_BASE_PCS,
          JOB_IPO_KIN,            JOB_KIN_COMMON,    JOB_RAW_IPO,         JOB_COS_POS};
}

void KinCmdInsertPoly::fillActiveTarget(double (&pos)[16]) const {
  const CmdKinPose& target = m_targetPose.get();
  for (std::uint32_t i = 0; i < 16; ++i) {
    pos[i] = target.pairs[i].value;
  }
}

}  // namespace motion::core::cmd::kin
