/* Walks one profile's C tables the way a plain-C caller does: handle first,
 * slots in order, null handles answered without reaching an object. Each
 * check that fails returns its own number. */
#include <stddef.h>

#include "comm/axisprofile/axisprofile_c.h"

/* Walks from the root table of one profile to its six sub-tables, using slots as a C caller would,
   and then calls the free functions with a null handle. The first failing check ends the walk, so
   a returned number also means that all checks with lower numbers passed. Sizes and the root
   handle are checked first, and each sub-table is tested for null before a slot is used. WORDS
   measures a table in pointer-sized units, the same units in which the reserved words are scanned. */
#define WORDS(table) (sizeof(table) / sizeof(void*))

/* The last argument is the end index and not a number of words to test: from 14 with 114 covers
   the indices 14 to 113, which is 100 words. A start at or past the end tests nothing and gives 1. */
static int reservedNull(void* const* words, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) {
    if (words[i] != NULL) return 0;
  }
  return 1;
}

int axprof_walk_c_tables(const IAxisProfileC* profile, unsigned int address) {
  /* The sizes are fixed, so a new slot has to take the place of a reserved word; simply adding one
     would make this check fail. */
  if (WORDS(IAxisProfileC) != 114 || WORDS(IAxisProfileCommandC) != 120 || WORDS(IAxisProfileStatusControlC) != 117 ||
      WORDS(IAxisProfileCyclicDataC) != 114 || WORDS(IAxisProfileDiagMsgC) != 103 ||
      WORDS(IAxisProfileBootingConfigC) != 108 || WORDS(IAxisProfileProbeC) != 109) {
    return 1;
  }
  if (profile == NULL || profile->handle == NULL) return 2;
  /* The unused slot among the named ones is tested by name, the reserved rest by position. A new
     root slot must move the start index 14 as well. */
  if (profile->unused9 != NULL || !reservedNull((void* const*)profile, 14, WORDS(IAxisProfileC))) return 3;
  if (profile->setDeviceAddress(profile->handle, address) != 0) return 4;
  if (profile->getDeviceAddress(profile->handle) != address) return 5;
  if (profile->getProfileType(profile->handle) != 2) return 6;
  if (profile->getProfileCategory(profile->handle) != 1) return 7;

  const IAxisProfileCyclicDataC* cyclic = profile->getCyclicDataInterfaceC(profile->handle);
  if (cyclic == NULL || cyclic->handle == NULL) return 8;
  if (cyclic->unused5 != NULL || cyclic->unused6 != NULL) return 9;
  ActualValuesDevice actual;
  if (cyclic->getActualValuesDevice(cyclic->handle, &actual) != 0) return 10;
  /* The position stays in the profile after the walk, where the calling test reads it back as 2. */
  CommandValuesDevice command = {2.5, 0.0, 0.0, 0.0, 0.0}; /* weight 1 before boot */
  if (cyclic->setCommandValuesDevice(cyclic->handle, command) != 0) return 11;
  if (cyclic->getLatchTimeOfActInput(cyclic->handle) != 0.0) return 12;

  const IAxisProfileStatusControlC* status = profile->getStatusControlInterfaceC(profile->handle);
  if (status == NULL || status->getPowerMode == NULL) return 13;
  (void)status->getStatusWord(status->handle);
  const IAxisProfileDiagMsgC* diag = profile->getDiagMsgInterfaceC(profile->handle);
  /* A live handle gives -1 here too, so this value alone does not tell a caller whether the handle
     was null. */
  if (diag == NULL || diag->getErrorCode(diag->handle) != -1) return 14;
  const IAxisProfileCommandC* cmd = profile->getCommandInterfaceC(profile->handle);
  if (cmd == NULL || cmd->getAxisProfileCommandState(cmd->handle, 0) != 0) return 15;
  if (!reservedNull((void* const*)cmd, 20, WORDS(IAxisProfileCommandC))) return 16;
  const IAxisProfileBootingConfigC* boot = profile->getBootingConfigInterfaceC(profile->handle);
  int32_t format = 7;
  if (boot == NULL || boot->getPositionDataFormat(boot->handle, &format) != 0) return 17;
  const IAxisProfileProbeC* probe = profile->getProbeInterfaceC(profile->handle);
  /* The slot answers with a result code, so 0 is the good answer and not a "no". */
  if (probe == NULL || probe->isProbeSupported(probe->handle) != 0) return 18;

  /* Null handles: each function answers its fixed value. */
  bool flag = true;
  /* As a signed 32-bit number the null-pointer result is -268435455, since 0xF0000001 minus 2 to
     the power of 32 gives that value. */
  if (AXISPROFILE_getDeviceAddress(NULL) != 0 || AXISPROFILE_setDeviceAddress(NULL, 1) != (int32_t)0xF0000001) return 19;
  if (AXISPROFILE_getDeviceScalingType(NULL, 0) != -1 || AXISPROFILE_getCyclicDataInterfaceC(NULL) != NULL) return 20;
  if (AXISPROFILE_getActualValuesDevice(NULL, &actual) != (int32_t)0xF0000001) return 21;
  /* Both pointers are null here: without a handle the error record must not be written either. */
  if (AXISPROFILE_checkActualValueAvailabilityNRT(NULL, 0, NULL)) return 22;
  if (AXISPROFILE_getEffectiveTimeOfActOutput(NULL) != 0.0) return 23;
  if (AXISPROFILE_getErrorType(NULL) != -1 || AXISPROFILE_getErrorCode(NULL) != -1) return 24;
  if (AXISPROFILE_getAxisProfileCommandState(NULL, 0) != -1) return 25;
  if (AXISPROFILE_checkAxisHomed(NULL, &flag) != (int32_t)0xF0000001) return 26;
  if (AXISPROFILE_checkPowerMode(NULL, 0) || AXISPROFILE_getStatusWord(NULL) != 0) return 27;
  if (AXISPROFILE_checkBrakeDelaySupport(NULL) || AXISPROFILE_abortAndResetProbe(NULL) != (int32_t)0xF0000001) return 28;
  return 0;
}
