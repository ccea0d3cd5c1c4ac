/*
 * Has the C tables of the status control and diagnosis message objects filled at construction, and
 * later runs the init steps of the status control.
 */
#include "comm/axisprofile/status_control.h"

#include "comm/axisprofile/c_tables.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/profile_records.h"

namespace comm::axisprofile {

AxisProfileStatusControl::AxisProfileStatusControl(ProfileBasicInfo& info) : m_info(info) {
  fillStatusControlTable(&m_cTable, this);
}

// Runs the steps in list order and stops at the first that fails, returning its result. An empty
// function counts as successful.
AxisProfileResult AxisProfileStatusControl::initAxisprofileStatusControl() {
  for (auto& method : m_initMethods) {
    const AxisProfileResult result = method ? method() : APR_OK;
    if (result != APR_OK) {
      traceWrite(TRACE_ERROR, "axisprofile_status_control", "initAxisprofileStatusControl", __LINE__,
                        "%s; Init status control failed.", m_info.trace.createTraceMsg(result));
      return result;
    }
  }
  return APR_OK;
}

AxisProfileDiagMsg::AxisProfileDiagMsg(ProfileTrace* trace) : m_trace(trace) { fillDiagMsgTable(&m_cTable, this); }

}  // namespace comm::axisprofile
