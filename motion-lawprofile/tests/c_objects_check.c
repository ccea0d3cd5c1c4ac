/* A C caller of the object handles. */
#include "motion/flexprofile/fml_objects.h"

int fml_c_objects_check(void) {
  void* law = 0;
  void* gear = 0;
  void* none = 0;
  if (CreateMotionObject(&law, K_FML_OBJECT_LAW, 0x0100u) != K_FML_S_OK || law == 0) {
    return 1;
  }
  if (CreateMotionObject(&law, K_FML_OBJECT_LAW, 0x0100u) != K_FML_E_FAIL) {
    return 2; /* a live handle is never overwritten */
  }
  if (CreateMotionObject(&gear, K_FML_OBJECT_GEAR, 0u) != K_FML_S_OK || gear == 0) {
    return 3;
  }
  /* Nothing made is no error: success with a null handle. */
  if (CreateMotionObject(&none, 5u, 0u) != K_FML_S_OK || none != 0) {
    return 4;
  }
  if (CreateMotionObject(&none, K_FML_OBJECT_LAW, 0x9900u) != K_FML_S_OK || none != 0) {
    return 5;
  }
  if (CreateMotionObject(&none, K_FML_OBJECT_LAW, 0x3100u) != K_FML_S_OK || none != 0) {
    return 9; /* a law only a step makes */
  }
  if (CreateMotionObject(&none, K_FML_OBJECT_LAW, 0x0001u) != K_FML_S_OK || none != 0) {
    return 10; /* a cam-table law type */
  }
  if (CreateMotionObject(0, K_FML_OBJECT_GEAR, 0u) != K_FML_E_INVALIDARG) {
    return 6;
  }
  if (FreeMotionObject(&law) != K_FML_S_OK || law != 0 || FreeMotionObject(&gear) != K_FML_S_OK) {
    return 7;
  }
  if (FreeMotionObject(&law) != K_FML_E_FAIL || FreeMotionObject(0) != K_FML_E_FAIL) {
    return 8;
  }
  return 0;
}
