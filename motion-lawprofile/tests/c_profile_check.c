/* A C caller that builds, checks, runs and reads a profile. */
#include <math.h>
#include <string.h>

#include "motion/flexprofile/fml_objects.h"
#include "motion/flexprofile/fml_profile.h"

/* Returns 0, or the number of the step that failed first. The steps build on one handle: fill a
   group, set its mode, check it, start it, run the cycles, then stop and delete. */
int fml_c_profile_check(void) {
  void* h = 0;
  FML_SegmentDescriptor d;
  FML_SegmentID id;
  unsigned int err = 99;
  unsigned int events = 0;
  double master[2] = {0.0, 0.0};
  double out = 0.0;
  FML_ProfileState state = 9;
  bool done = false;
  int i;
  if (FML_create(&h) != K_FML_S_OK || h == 0) return 1;
  /* Fields not set below stay zero; uMaster 0 makes the segment follow master 0, the one the loop
     moves. */
  memset(&d, 0, sizeof d);
  d.dGain = 90.0;
  d.dRange = 100.0;
  d.dLambda = 0.5;
  d.eLawType = 0x0100u;
  FML_setSlaveModuloMode(h, false);
  if (FML_changeSegmentGroup(h, 1, 0, &d) != K_FML_S_OK || FML_numSegments(h, 0) != 1) return 2;
  if (FML_setGroupMode(h, 0, K_FML_GROUP_SINGLE, 0) != K_FML_S_OK) return 3;
  /* The check has to come before the start, which refuses an unchecked group. err begins at 99 so
     that a result never written is noticed. */
  if (FML_checkProfileGroup(h, 0, &err) != K_FML_S_OK || err != 0) return 4;
  id.uGroup = 0;
  id.uSegment = 0;
  if (FML_setStart(h, id, 0, false, 1, master, 0.0, &err, 0.0, 0.0) != K_FML_S_OK) return 5;
  for (i = 1; i <= 110; ++i) {
    FML_Result r;
    FML_updateMasterPosition(h, 0, (double)i);
    r = FML_calculate(h, &out, &events);
    if (i < 100 && r != K_FML_S_OK) return 6;
    /* At i = 100 the master stands exactly on the end of the range, and the code is left open
       there: rounding may put it on either side. */
    if (i > 100 && r != K_FML_S_PROFILE_DONE) return 7;
  }
  /* The master ran on to 110, but a single run holds the slave at its gain of 90. */
  if (fabs(out - 90.0) > 1e-9 || fabs(FML_getResultingSlavePos(h) - 90.0) > 1e-9) return 8;
  if (FML_isDone(h, &done) != K_FML_S_OK || !done) return 9;
  /* Done does not mean stopped: the state stays 1 until FML_setStop brings it to 0, and after that
     a cycle is an error. */
  if (FML_getProfileState(h, &state) != K_FML_S_OK || state != 1) return 10;
  if (FML_setStop(h) != K_FML_S_OK || FML_getProfileState(h, &state) != K_FML_S_OK || state != 0) return 11;
  if (FML_calculate(h, &out, &events) != K_FML_E_PROFILE_ERROR) return 12;
  if (FML_setCycleTime(h, 0.0) != K_FML_E_INVALIDARG) return 13;
  if (FML_delete(&h) != K_FML_S_OK || h != 0) return 14;
  /* Deleting a null handle succeeds here, unlike FreeMotionObject, which answers K_FML_E_FAIL; a
     null pointer to the handle is refused. */
  if (FML_delete(&h) != K_FML_S_OK || FML_delete(0) != K_FML_E_INVALIDARG) return 15;
  /* Profiles and line shafts from the object handles. */
  if (CreateMotionObject(&h, K_FML_OBJECT_PROFILE, 0u) != K_FML_S_OK || h == 0) return 16;
  if (FML_numGroups(h) != 4) return 17;
  /* The handle must be null again before it is reused, because CreateMotionObject refuses to
     overwrite a live one. */
  if (FreeMotionObject(&h) != K_FML_S_OK || h != 0) return 18;
  if (CreateMotionObject(&h, K_FML_OBJECT_ELS, 0u) != K_FML_S_OK || h == 0) return 19;
  if (FreeMotionObject(&h) != K_FML_S_OK) return 20;
  return 0;
}

/* Every code a profile answers, besides plain success, has a name of its own. */
int fml_c_profile_texts(void) {
  static const FML_Result codes[] = {
      K_FML_S_PROFILE_NOT_ACTIVE, K_FML_S_PROFILE_DONE, K_FML_E_NOTIMPL, K_FML_E_INVALIDARG,
      K_FML_E_POINTER, K_FML_E_FAIL, K_FML_E_ABSSTART_NOT_FOUND, K_FML_E_ABSSTART_NOT_UNIQUE,
      K_FML_E_STARTSEG_INVALID, K_FML_E_CURRENTSEG_INVALID, K_FML_E_CHECK_EMPTY, K_FML_E_CHECK_RANGE_INVALID,
      K_FML_E_CHECK_BOUNDING_TYPE_INVALID, K_FML_E_CHECK_BOUNDING_VALUE_INVALID, K_FML_E_CHECK_GAIN_INVALID,
      K_FML_E_CHECK_LAMBDA_INVALID, K_FML_E_CHECK_SLOPE_INVALID, K_FML_E_CHECK_TABLE_INVALID,
      K_FML_E_CHECK_VEL_JUMP, K_FML_E_CHECK_ACC_JUMP, K_FML_E_CHECK_JRK_JUMP, K_FML_E_PROFILECHECK_INVALID,
      K_FML_E_MASTER_VEL_NEGATIVE, K_FML_E_INVALID_MOTION_LAW, K_FML_E_INVALID_STEPMODE,
      K_FML_E_CHECK_INVALID_FLEXLAW_COMB, K_FML_E_PROFILE_ERROR, K_FML_E_EVTCHECK_TRIGGER_INVALID,
      K_FML_E_EVTCHECK_ACTION_INVALID, K_FML_E_EVTCHECK_SEG_NR_INVALID, K_FML_E_PROFILECHECK_SINGLE_INVALID,
      K_FML_E_PROFILECHECK_CYCLIC_INVALID, K_FML_E_CHECK_FLEXSEQUENCE_INVALID, K_FML_E_INVALID_MASTER_OFFSET,
      K_FML_E_SKIPPED_TOO_MUCH_STEPS, K_FML_E_CHECK_MASTER_INVALID, K_FML_E_CHECK_SHANNON_FAILED};
  const char* unknownName = 0;
  const char* unknownText = 0;
  unsigned i;
  /* Fetches the name given to a code that is not in the table; a listed code that comes back with
     this name has no entry of its own. */
  FML_convertResultToText(0x12345678u, &unknownName, &unknownText);
  for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
    const char* name = 0;
    const char* text = 0;
    FML_convertResultToText(codes[i], &name, &text);
    /* Index plus one keeps a failure of the first code apart from the 0 for success: 1 stands for
       K_FML_S_PROFILE_NOT_ACTIVE. */
    if (name == 0 || text == 0 || strcmp(name, unknownName) == 0) return (int)i + 1;
  }
  return 0;
}
