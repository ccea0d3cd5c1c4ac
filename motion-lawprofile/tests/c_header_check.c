/* Compiled as C: the library's shared header must stay C-compatible. */
#include <string.h>

#include "motion/flexprofile/fml_types.h"

int fml_c_header_check(void) {
  const char* name = 0;
  const char* text = 0;
  FML_Derivation d = K_FML_DERIV_JERK;
  FML_CharacteristicType t = K_FML_CHAR_MOMENT;
  FML_SegmentValidStatus s = K_FML_INVALID_SLOPE;
  FML_CamType c = K_FML_CAM_CLOSED;
  FML_TraceType tr = K_FML_TRACE_INFO;
  if (FML_convertResultToText(K_FML_E_CHECK_EMPTY, &name, &text) != K_FML_S_OK) {
    return 1;
  }
  /* A finished profile answers with a success code other than K_FML_S_OK, so FML_FAILED must be
     false for it. */
  if (strcmp(name, "K_FML_E_CHECK_EMPTY") != 0 || !FML_FAILED(K_FML_E_FAIL) || FML_FAILED(K_FML_S_PROFILE_DONE)) {
    return 2;
  }
  /* The hook is process-wide and stays null after this check; the trace call below then returns
     before it reads its variable arguments. */
  FML_setTraceHook(0, 0);
  FML_traceToHook(tr, 0u, "%d", 1);
  return (int)(d + t + s + c) == 3 + 3 + 5 + 3 ? 0 : 3;
}
