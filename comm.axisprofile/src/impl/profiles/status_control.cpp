#include "comm/axisprofile/status_control.h"

#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/profile_records.h"

namespace comm::axisprofile {

AxisProfileStatusControl::AxisProfileStatusControl(ProfileBasicInfo& info) : m_info(info) { m_cTable.handle = this; }

AxisProfileResult AxisProfileStatusControl::initAxisprofileStatusControl() {
  for (auto& method : m_initMethods) {
    const AxisProfileResult result = method ? method() : APR_OK;
    if (result != APR_OK) {
      DebugTrace::write(TRACE_ERROR, "axisprofile_status_control", "initAxisprofileStatusControl", __LINE__,
                        "%s; Init status control failed.", m_info.trace.createTraceMsg(result));
      return result;
    }
  }
  return APR_OK;
}

AxisProfileDiagMsg::AxisProfileDiagMsg(ProfileTrace* trace) : m_trace(trace) { m_cTable.handle = this; }

}  // namespace comm::axisprofile
