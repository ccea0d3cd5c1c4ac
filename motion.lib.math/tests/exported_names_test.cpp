// The members that the mathematics library's classes are described by stay in its export
// table, private ones too: a sweep that hides helpers must not take them
// along.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/exported_names.h"

namespace {

using testing_support::endsWith;
using testing_support::exporterOf;

TEST(ExportedNames, NamedMembersAreInTheLibrarysExportTable) {
  // The program links the library; it is looked up, not loaded again.
  void* lib = dlopen("libmov_math.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "libmov_math.so is not loaded";
  static const struct {
    const char* name;
    const char* symbol;
  } cases[] = {
      {"BrakeRamp::addZoneToList",
       "_ZN6motion4core3ipo9BrakeRamp13addZoneToListEPKNS1_4ZoneE"},
      {"BrakeRamp::calcJrkPhaseBackwards",
       "_ZN6motion4core3ipo9BrakeRamp21calcJrkPhaseBackwardsEddPKNS1_4ZoneERd"},
      {"BrakeRamp::calcRampBackwards",
       "_ZN6motion4core3ipo9BrakeRamp17calcRampBackwardsERKNS2_8BoundaryEb"},
      {"BrakeRamp::calcRampForward",
       "_ZN6motion4core3ipo9BrakeRamp15calcRampForwardEddRNS2_8BoundaryE"},
      {"BrakeRamp::checkBetterBounds",
       "_ZN6motion4core3ipo9BrakeRamp17checkBetterBoundsEdd"},
      {"BrakeRamp::findLowerBound",
       "_ZN6motion4core3ipo9BrakeRamp14findLowerBoundEv"},
      {"BrakeRamp::findUpperBound",
       "_ZN6motion4core3ipo9BrakeRamp14findUpperBoundEv"},
      {"BrakeRamp::getZoneLimits",
       "_ZN6motion4core3ipo9BrakeRamp13getZoneLimitsEPKNS1_4ZoneE"},
      {"BrakingLimit::brakingStateUpdate",
       "_ZN6motion4core3ipo12BrakingLimit18brakingStateUpdateEv"},
      {"BrakingLimit::stateTransFromAxesConfigLimits",
       "_ZN6motion4core3ipo12BrakingLimit30stateTransFromAxesConfigLimitsEv"},
      {"BrakingLimit::stateTransFromAxesReducedLimits",
       "_ZN6motion4core3ipo12BrakingLimit31stateTransFromAxesReducedLimitsEv"},
      {"BrakingLimit::stateTransToNewSignal",
       "_ZN6motion4core3ipo12BrakingLimit21stateTransToNewSignalEv"},
      {"IVAJTotalTime::calcDecRampUsingUpWay",
       "_ZNK6motion4core3ipo13IVAJTotalTime21calcDecRampUsingUpWayEdPddPKNS1_13ZoneEffLimitsE"},
      {"IVAJTotalTime::calcSymmProfile",
       "_ZNK6motion4core3ipo13IVAJTotalTime15calcSymmProfileEPKNS1_14TrajectoryDataEdddbRKNS1_15Trajecto"
       "ryParamE"},
      {"IVAJTotalTime::calcVelMaxPossibleSymmetrical",
       "_ZNK6motion4core3ipo13IVAJTotalTime29calcVelMaxPossibleSymmetricalERdPKNS1_14TrajectoryDataEdddR"
       "KNS1_15TrajectoryParamE"},
      {"IVAJTotalTime::findExtremePointOfFullRamp",
       "_ZNK6motion4core3ipo13IVAJTotalTime26findExtremePointOfFullRampERdS3_S3_PdRKNS1_15TrajectoryPara"
       "mEPNS1_14TrajectoryDataERb"},
      {"IpoIVAJ::activatePreSelectedState",
       "_ZN6motion4core3ipo7IpoIVAJ24activatePreSelectedStateEv"},
      {"IpoIVAJ::doTrace",
       "_ZN6motion4core3ipo7IpoIVAJ7doTraceEddddPKNS1_4ZoneE"},
      {"IpoIVAJ::findValidState",
       "_ZN6motion4core3ipo7IpoIVAJ14findValidStateEd"},
      {"IpoIVAJ::handleExternalSignal",
       "_ZN6motion4core3ipo7IpoIVAJ20handleExternalSignalENS1_14IVAJBrakeLimitE"},
      {"IpoIVAJ::initExecutionStep",
       "_ZN6motion4core3ipo7IpoIVAJ17initExecutionStepEv"},
      {"IpoIVAJ::resetZoneSwitchCnt",
       "_ZN6motion4core3ipo7IpoIVAJ18resetZoneSwitchCntEv"},
      {"IpoIVAJ::saveLastIpoValues",
       "_ZN6motion4core3ipo7IpoIVAJ17saveLastIpoValuesEv"},
      {"IpoIVAJ::setTargetDynamic",
       "_ZN6motion4core3ipo7IpoIVAJ16setTargetDynamicEv"},
      {"IpoIVAJ::switchState",
       "_ZN6motion4core3ipo7IpoIVAJ11switchStateEd"},
      {"IpoIVAJ::switchStatePreSelection",
       "_ZN6motion4core3ipo7IpoIVAJ23switchStatePreSelectionENS1_12SwitchResultE"},
      {"IpoIVAJ::switchToNextZone",
       "_ZN6motion4core3ipo7IpoIVAJ16switchToNextZoneEd"},
      {"IpoIVAJ::traceOneZoneData",
       "_ZNK6motion4core3ipo7IpoIVAJ16traceOneZoneDataEPKNS1_4ZoneE"},
      {"IpoVAJ::addFirstIpoSegment",
       "_ZN6motion4core3ipo6IpoVAJ18addFirstIpoSegmentERb"},
      {"IpoVAJ::addSecondIpoSegment",
       "_ZN6motion4core3ipo6IpoVAJ19addSecondIpoSegmentEb"},
      {"IpoVAJ::checkForDecSegment",
       "_ZN6motion4core3ipo6IpoVAJ18checkForDecSegmentEv"},
      {"IpoVAJ::copyDataToSegm",
       "_ZN6motion4core3ipo6IpoVAJ14copyDataToSegmERNS2_8SegmDataEPS3_"},
      {"IpoVAJ::getSegmentByTime",
       "_ZN6motion4core3ipo6IpoVAJ16getSegmentByTimeEd"},
      {"IpoVAJ::updateGlobalData",
       "_ZN6motion4core3ipo6IpoVAJ16updateGlobalDataEv"},
      {"LimitTrajectory::accAdjustStartMapMaxBwd",
       "_ZN6motion4core3ipo15LimitTrajectory23accAdjustStartMapMaxBwdEv"},
      {"LimitTrajectory::addPhases(ipo::TrajectoryData const*, unsigned int, ipo::Zone const*)",
       "_ZN6motion4core3ipo15LimitTrajectory9addPhasesEPKNS1_14TrajectoryDataEjPKNS1_4ZoneE"},
      {"LimitTrajectory::addPhases(ipo::Zone const*, bool)",
       "_ZN6motion4core3ipo15LimitTrajectory9addPhasesEPKNS1_4ZoneEb"},
      {"LimitTrajectory::avoidNegVel",
       "_ZN6motion4core3ipo15LimitTrajectory11avoidNegVelEPKNS1_4ZoneEb"},
      {"LimitTrajectory::calcBackward",
       "_ZN6motion4core3ipo15LimitTrajectory12calcBackwardERd"},
      {"LimitTrajectory::calcBackwardFindReversalPoint",
       "_ZN6motion4core3ipo15LimitTrajectory29calcBackwardFindReversalPointEPKNS1_4ZoneES5_"},
      {"LimitTrajectory::calcBackwardFindReversalZone",
       "_ZN6motion4core3ipo15LimitTrajectory28calcBackwardFindReversalZoneEPKNS1_4ZoneERS5_"},
      {"LimitTrajectory::calcBackwardPure",
       "_ZN6motion4core3ipo15LimitTrajectory16calcBackwardPureEPKNS1_4ZoneERS5_"},
      {"LimitTrajectory::calcBackwardReversalPointFirstZone",
       "_ZN6motion4core3ipo15LimitTrajectory34calcBackwardReversalPointFirstZoneEPKNS1_4ZoneEd"},
      {"LimitTrajectory::calcBackwardReversalPointUntilGap",
       "_ZN6motion4core3ipo15LimitTrajectory33calcBackwardReversalPointUntilGapEPKNS1_4ZoneES5_"},
      {"LimitTrajectory::calcBackwardTryToReachMaxVel",
       "_ZN6motion4core3ipo15LimitTrajectory28calcBackwardTryToReachMaxVelEPKNS1_4ZoneE"},
      {"LimitTrajectory::calcForward",
       "_ZN6motion4core3ipo15LimitTrajectory11calcForwardEPKNS1_4ZoneEb"},
      {"LimitTrajectory::calcZoneForward",
       "_ZN6motion4core3ipo15LimitTrajectory15calcZoneForwardEPKNS1_4ZoneE"},
      {"LimitTrajectory::checkPhasesForPossibleGaps",
       "_ZN6motion4core3ipo15LimitTrajectory26checkPhasesForPossibleGapsEPKNS1_4ZoneES5_"},
      {"LimitTrajectory::deleteAllPhasesAfterZone",
       "_ZN6motion4core3ipo15LimitTrajectory24deleteAllPhasesAfterZoneEPKNS1_4ZoneE"},
      {"LimitTrajectory::deleteAllPhasesBeforeZone",
       "_ZN6motion4core3ipo15LimitTrajectory25deleteAllPhasesBeforeZoneEPKNS1_4ZoneE"},
      {"LimitTrajectory::getAllPhasesFromZone",
       "_ZNK6motion4core3ipo15LimitTrajectory20getAllPhasesFromZoneEPKNS1_4ZoneERSt6vectorINS1_14Traject"
       "oryDataESaIS7_EE"},
      {"LimitTrajectory::setToEqualIfAlmostEqual",
       "_ZN6motion4core3ipo15LimitTrajectory23setToEqualIfAlmostEqualERddd"},
      {"PhasePreparation::calcDistCurrentCmd",
       "_ZN6motion4core3ipo16PhasePreparation18calcDistCurrentCmdEPNS1_4ZoneE"},
      {"PhasePreparation::calcLimitTrajectory",
       "_ZN6motion4core3ipo16PhasePreparation19calcLimitTrajectoryEv"},
      {"PhasePreparation::calcNextlocVelMinimum",
       "_ZN6motion4core3ipo16PhasePreparation21calcNextlocVelMinimumEPNS1_4ZoneE"},
      {"PhasePreparation::calcPhEndCnd1MaxVelMaxAcc",
       "_ZN6motion4core3ipo16PhasePreparation25calcPhEndCnd1MaxVelMaxAccEPNS1_4ZoneEPKS3_"},
      {"PhasePreparation::calcPhEndCnd2MaxVelZeroAcc",
       "_ZN6motion4core3ipo16PhasePreparation26calcPhEndCnd2MaxVelZeroAccEPNS1_4ZoneE"},
      {"PhasePreparation::calcPhEndCnd3MAxVelMaxDec",
       "_ZN6motion4core3ipo16PhasePreparation25calcPhEndCnd3MAxVelMaxDecEPNS1_4ZoneE"},
      {"PhasePreparation::calcPhEndCnd456MinVelMaxDec",
       "_ZN6motion4core3ipo16PhasePreparation27calcPhEndCnd456MinVelMaxDecEPNS1_4ZoneENS1_21LowerPhaseEn"
       "dCondTypeE"},
      {"PhasePreparation::calcPhaseEndCond",
       "_ZN6motion4core3ipo16PhasePreparation16calcPhaseEndCondEPNS1_4ZoneE"},
      {"PhasePreparation::calcPhaseEndIpo",
       "_ZN6motion4core3ipo16PhasePreparation15calcPhaseEndIpoEPNS1_4ZoneE"},
      {"PhasePreparation::calcPhaseEndIpoData",
       "_ZN6motion4core3ipo16PhasePreparation19calcPhaseEndIpoDataEPNS1_4ZoneERSt6vectorINS1_8PhaseEndES"
       "aIS6_EES6_S6_"},
      {"PhasePreparation::calcWayTillLimChange",
       "_ZN6motion4core3ipo16PhasePreparation20calcWayTillLimChangeEPNS1_4ZoneE"},
      {"PhasePreparation::checkAndResetZeroPhases",
       "_ZN6motion4core3ipo16PhasePreparation23checkAndResetZeroPhasesERSt6vectorINS1_14TrajectoryDataES"
       "aIS4_EE"},
      {"PhasePreparation::checkInvalidTrajectory",
       "_ZN6motion4core3ipo16PhasePreparation22checkInvalidTrajectoryERKNS1_14TrajectoryDataE"},
      {"PhasePreparation::determineLimitTrajectoryConnectionType",
       "_ZN6motion4core3ipo16PhasePreparation38determineLimitTrajectoryConnectionTypeEPNS1_4ZoneEPKS3_"},
      {"PhasePreparation::getDecMinBetwZones",
       "_ZN6motion4core3ipo16PhasePreparation18getDecMinBetwZonesEPKNS1_4ZoneES5_NS1_21LowerPhaseEndCond"
       "TypeE"},
      {"PhasePreparation::refinePhaseEndConditionListByOne",
       "_ZN6motion4core3ipo16PhasePreparation32refinePhaseEndConditionListByOneEPNS1_4ZoneERSt6vectorINS"
       "1_8PhaseEndESaIS6_EERKS6_SB_"},
      {"PhasePreparation::resetAllPreliminaryLimTraj",
       "_ZN6motion4core3ipo16PhasePreparation26resetAllPreliminaryLimTrajEPNS1_4ZoneE"},
      {"PhasePreparation::resetZonePreliminaryLimTraj",
       "_ZN6motion4core3ipo16PhasePreparation27resetZonePreliminaryLimTrajEPNS1_4ZoneE"},
      {"PhasePreparation::traceOneZoneData",
       "_ZNK6motion4core3ipo16PhasePreparation16traceOneZoneDataEPKNS1_4ZoneEm"},
      {"PhasePreparation::tracePhaseData",
       "_ZN6motion4core3ipo16PhasePreparation14tracePhaseDataERKSt6vectorINS1_14TrajectoryDataESaIS4_EEm"},
      {"PhasePreparation::traceZoneData",
       "_ZN6motion4core3ipo16PhasePreparation13traceZoneDataEv"},
      {"PhasePreparation::treatConvexConcaveIpoData",
       "_ZN6motion4core3ipo16PhasePreparation25treatConvexConcaveIpoDataEPNS1_4ZoneERSt6vectorINS1_8Phas"
       "eEndESaIS6_EEdd"},
  };
  for (const auto& c : cases) {
    const char* file = exporterOf(lib, c.symbol);
    EXPECT_TRUE(file != nullptr && endsWith(file, "/libmov_math.so"))
        << c.name << " is not exported by libmov_math.so";
  }
  dlclose(lib);
}

}  // namespace
