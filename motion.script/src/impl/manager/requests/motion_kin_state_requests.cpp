#include "manager/requests/motion_kin_state_requests.h"

namespace motion::script {

::script::manager::ScriptManagerResult MotionKinStateRequests::handleRequest(const std::string&, std::uint32_t requestId,
                                                          const Variant*, std::uint32_t& responseId, Variant* out) {
  const bool known = (requestId >= 0x21001 && requestId <= 0x21006);
  if (!known) return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  // Not served by this build: refused, never answered as done.
  ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, " (kinematics state requests not available)", __FILE__, __LINE__,
                         "handleRequest");
  responseId = RESPONSE_FAILED_ID;
  return 0;
}

}  // namespace motion::script
