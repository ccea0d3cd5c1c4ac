/*
 * Gives a caller ready-made profiles for trying out the library. A number goes to testLoadTest,
 * which calls the matching function from gTestFuncTable, and that function configures the given
 * IProfile. The names are kept in one macro list, from which the declarations here are generated.
 */
#pragma once
// Built-in test profiles, selected by number through loadTestProfile (and
// FML_loadTestProfile). Each fills a profile through its interface.
#include "motion/flexprofile/profile.h"

namespace motion::flexprofile::test {

using TestFunc = FML_Result (*)(IProfile*);

// Matches the 52 names in the list below, so valid ids run from 0 to 51. Raise it with each new
// entry: too many initialisers for the table fail to compile, but too few leave null pointers at
// its end.
inline constexpr unsigned kNumTestProfiles = 52;
extern const TestFunc gTestFuncTable[kNumTestProfiles];

// Calls the table entry of `testId`; an unknown id is traced and answers
// K_FML_E_INVALIDARG, as does a null profile (untraced).
FML_Result testLoadTest(IProfile* profile, unsigned int testId);

#define FML_TEST_PROFILE_LIST(X)                                                                              \
  X(testProfileDummy) X(testProfileDebug) X(testProfileRestInRestPoly5) X(testProfileRestInRestAll)            \
  X(testProfileLinear) X(testProfileRestInRestPoly5LimV) X(testProfileSegmentHandling)                         \
  X(testEventBasicMaster1Segment) X(testEventBasicMaster4Segment) X(testEventBasicSlave1Segment)               \
  X(testEventBasicSlave4Segment) X(testEventIllig1) X(testEventOverjump) X(testProfileRUandURmodTrapezDefault)  \
  X(testProfileRUandURmodTrapez) X(testProfilePoly5) X(testProfileTableLin) X(testProfileTableSpline)          \
  X(testProfilePoly5AndLin) X(testProfilePoly7AndLin) X(testProfilePoly7) X(testProfilePoly8)                  \
  X(testProfileFlexSegmentAbsAbsPos) X(testProfileFlexSegmentAbsAbsNeg) X(testProfileFlexSegmentAbsRelPos)     \
  X(testProfileFlexSegmentAbsRelNeg) X(testProfileFlexSegmentRelAbsPos) X(testProfileFlexSegmentRelAbsNeg)     \
  X(testProfileFlexSegmentRelRelPos) X(testProfileFlexSegmentRelRelNeg) X(testProfileFlexSegmentMiddlePosPos)  \
  X(testProfileFlexSegmentMiddlePosNeg) X(testProfileFlexSegmentMiddlePosPosLin)                               \
  X(testProfileFlexSegmentTimePos) X(testProfileFlexSegmentTimeNeg) X(testProfileFlexSegmentForcenextSegPos)   \
  X(testProfileFlexSegmentForcenextSegNeg) X(testEventBasicAfterSegAfterProfile) X(testProfileACam)            \
  X(testProfileVCam) X(testProfileVCam2A) X(testProfileVCam2B) X(testProfileSat1) X(testProfileSat2)           \
  X(testProfilePolyOsc) X(testProfileVCamNegative) X(testProfileOverjump) X(testProfileShannonCheck)           \
  X(testProfileVelorPaProfile1) X(testProfileVelorPaProfile2) X(testProfileDriftTest) X(testProfileSkipSegment)

// Brings its own semicolon because the list puts nothing between its entries. X(testProfileDummy)
// becomes FML_Result testProfileDummy(IProfile* profile); and so on. The three names declared
// singly after the list are not part of it and don't count towards the 52.
#define FML_TEST_PROFILE_DECLARE(name) FML_Result name(IProfile* profile);
FML_TEST_PROFILE_LIST(FML_TEST_PROFILE_DECLARE)
FML_TEST_PROFILE_DECLARE(testProfileIntJrk)
FML_TEST_PROFILE_DECLARE(testProfileUInU)
FML_TEST_PROFILE_DECLARE(testProfileError)
#undef FML_TEST_PROFILE_DECLARE

}  // namespace motion::flexprofile::test
