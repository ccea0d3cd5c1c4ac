// The operations the job library's classes are described by stay in its
// export table, private ones too: a sweep that hides helpers must not take
// them along.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/exported_names.h"

#include "motion/core/job/job_data_handler.h"

namespace {

using testing_support::endsWith;
using testing_support::exporterOf;

TEST(ExportedNames, NamedOperationsAreInTheLibrarysExportTable) {
  // The library is loaded with this program (the handler below keeps it linked).
  motion::core::job::JobDataHandler keepLinked;
  static const struct {
    const char* name;
    const char* symbol;
  } cases[] = {
      {"JobDataHandler::readInternal",
       "_ZN6motion4core3job14JobDataHandler12readInternalEmPKNS1_11IJobSectionENS1_16SectionMatchModeEPKcPPKNS0_"
       "10IContainerEPPS9_"},
      {"JobDataHandler::getContainerForRead",
       "_ZN6motion4core3job14JobDataHandler19getContainerForReadERKNS2_12JobDataEntryEjRKNS1_11IJobSectionEPKcPPKNS0_"
       "10IContainerEPPSB_"},
      {"JobObjGeoLinearAddAxes::checkValidGeoData", "_ZN6motion4core3job22JobObjGeoLinearAddAxes17checkValidGeoDataEv"},
      {"JobObjGeoBSplinePolytransOri::checkValidGeoData",
       "_ZN6motion4core3job28JobObjGeoBSplinePolytransOri17checkValidGeoDataEv"},
      {"JobObjActivePlane::getCoordIdxInternal()", "_ZNK6motion4core3job17JobObjActivePlane19getCoordIdxInternalEv"},
      {"JobObjActivePlane::getCoordIdxInternal(ActivePlaneCoordIdx)",
       "_ZNK6motion4core3job17JobObjActivePlane19getCoordIdxInternalENS1_19ActivePlaneCoordIdxE"},
      {"JobObjBlending::getOlderBlending", "_ZN6motion4core3job14JobObjBlending16getOlderBlendingEv"},
      {"JobObjBlending::calcBlendTime", "_ZN6motion4core3job14JobObjBlending13calcBlendTimeEPNS0_3cmd4ICmdEPS2_"},
      {"JobObjKinIVAJ::getActCommandVelocity", "_ZNK6motion4core3ipo13JobObjKinIVAJ21getActCommandVelocityEv"},
      {"JobObjKinIVAJ::ivajExecutionJobNoMotion", "_ZN6motion4core3ipo13JobObjKinIVAJ24ivajExecutionJobNoMotionEv"},
      {"ZoneCluster::mergeClusterZones", "_ZN6motion4core3job11ZoneCluster17mergeClusterZonesEmm"},
      {"ZoneCluster::adaptClusters",
       "_ZN6motion4core3job11ZoneCluster13adaptClustersERSt6vectorINS2_11ClusterDataESaIS4_EEmm"},
      {"ZoneCluster::removeSizeOneClusters",
       "_ZN6motion4core3job11ZoneCluster21removeSizeOneClustersERSt6vectorINS2_11ClusterDataESaIS4_EE"},
      // The reparametrization's, interpolation jobs' and safe-zone check's helpers.
      {"Reparametrization::checkLinRepara",
       "_ZN6motion4core3geo17Reparametrization14checkLinReparaERNS1_19IReparaPoseFunctionE"},
      {"IpoKinAsync::determineTotalTime", "_ZN6motion4core3ipo11IpoKinAsync18determineTotalTimeEv"},
      {"JobObjIpoKin::ipoFinished", "_ZN6motion4core3ipo12JobObjIpoKin11ipoFinishedEb"},
      {"JobObjIpoKin::prepare", "_ZN6motion4core3ipo12JobObjIpoKin7prepareEv"},
      {"JobObjIpoAxsTrq::recalculate", "_ZN6motion4core3ipo15JobObjIpoAxsTrq11recalculateEv"},
      {"JobObjIpoAxsTrq::copyDataToIpo", "_ZN6motion4core3ipo15JobObjIpoAxsTrq13copyDataToIpoEv"},
      {"JobObjIpoAxsVel::recalculate", "_ZN6motion4core3ipo15JobObjIpoAxsVel11recalculateEv"},
      {"JobObjIpoAxsVel::copyDataToIpo", "_ZN6motion4core3ipo15JobObjIpoAxsVel13copyDataToIpoEv"},
      {"JobObjKinChasing::initKinAxsDataJob", "_ZN6motion4core3ipo16JobObjKinChasing17initKinAxsDataJobEv"},
      {"JobObjKinChasing::getKinAxesStateJob", "_ZN6motion4core3ipo16JobObjKinChasing18getKinAxesStateJobEv"},
      {"JobObjKinChasing::calculateChasingStateJob",
       "_ZN6motion4core3ipo16JobObjKinChasing24calculateChasingStateJobEv"},
      {"JobObjKinChasing::calcAdditionalSafeZoneLinesJob",
       "_ZN6motion4core3ipo16JobObjKinChasing30calcAdditionalSafeZoneLinesJobEv"},
      {"JobObjIpoKinAsync::ipoFinished", "_ZN6motion4core3ipo17JobObjIpoKinAsync11ipoFinishedEb"},
      {"JobObjIpoKinAsync::prepareDriveSLSData", "_ZN6motion4core3ipo17JobObjIpoKinAsync19prepareDriveSLSDataEv"},
      {"JobObjIpoKinAsync::replan",
       "_ZN6motion4core3ipo17JobObjIpoKinAsync6replanERKSt5arrayIdLm16EEddNS0_4data24DriveSafetyOperationModeE"},
      {"JobObjSafeZones::transformPosBwd",
       "_ZN6motion4core3job15JobObjSafeZones15transformPosBwdERNS0_3cmd7KinPoseENS3_8CoordSysE"},
      {"JobObjSafeZones::transformPosFwd", "_ZN6motion4core3job15JobObjSafeZones15transformPosFwdERNS0_3cmd7KinPoseE"},
      {"JobObjIpoKin::getActCommandVelocity", "_ZNK6motion4core3ipo12JobObjIpoKin21getActCommandVelocityEv"},
      {"JobObjIpoKin::getActCommandAcceleration", "_ZNK6motion4core3ipo12JobObjIpoKin25getActCommandAccelerationEv"},
      {"JobObjIpoAxsTrq::getMaxVelocity", "_ZNK6motion4core3ipo15JobObjIpoAxsTrq14getMaxVelocityEv"},
      {"JobObjIpoAxsVel::getActCommandVelocity", "_ZNK6motion4core3ipo15JobObjIpoAxsVel21getActCommandVelocityEv"},
      {"JobObjIpoAxsVel::getActCommandAcceleration",
       "_ZNK6motion4core3ipo15JobObjIpoAxsVel25getActCommandAccelerationEv"},
      {"JobObjIpoAxsVel::checkForRecalculateBecauseOfModulo",
       "_ZNK6motion4core3ipo15JobObjIpoAxsVel34checkForRecalculateBecauseOfModuloEv"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(dlsym(RTLD_DEFAULT, c.symbol), nullptr) << c.name << " is not exported";
  }
}

TEST(ExportedNames, NamedMembersAreExportedByTheLibraryItself) {
  // The program links the library; it is looked up, not loaded again.
  void* lib = dlopen("libmov_jobs.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "libmov_jobs.so is not loaded";
  static const struct {
    const char* name;
    const char* symbol;
  } cases[] = {
      {"IpoKinAsync::determineTotalTime",
       "_ZN6motion4core3ipo11IpoKinAsync18determineTotalTimeEv"},
      {"JobObjGeoLinearPos::checkValidGeoData",
       "_ZN6motion4core3job18JobObjGeoLinearPos17checkValidGeoDataEv"},
      {"JobObjGeoPoly5Pos::calcLinesForSafeZones",
       "_ZN6motion4core3job17JobObjGeoPoly5Pos21calcLinesForSafeZonesEv"},
      {"JobObjIpoAxs::checkAndSetVelLimDiag",
       "_ZN6motion4core3ipo12JobObjIpoAxs21checkAndSetVelLimDiagEPKcdd"},
      {"JobObjIpoAxs::copyDataToIpo",
       "_ZN6motion4core3ipo12JobObjIpoAxs13copyDataToIpoEv"},
      {"JobObjIpoAxs::getActCommandAcceleration",
       "_ZNK6motion4core3ipo12JobObjIpoAxs25getActCommandAccelerationEv"},
      {"JobObjIpoAxs::getActCommandVelocity",
       "_ZN6motion4core3ipo12JobObjIpoAxs21getActCommandVelocityEv"},
      {"JobObjIpoAxs::recalculate",
       "_ZN6motion4core3ipo12JobObjIpoAxs11recalculateEb"},
      {"JobObjIpoAxsTrq::copyDataToIpo",
       "_ZN6motion4core3ipo15JobObjIpoAxsTrq13copyDataToIpoEv"},
      {"JobObjIpoAxsTrq::getMaxVelocity",
       "_ZNK6motion4core3ipo15JobObjIpoAxsTrq14getMaxVelocityEv"},
      {"JobObjIpoAxsTrq::recalculate",
       "_ZN6motion4core3ipo15JobObjIpoAxsTrq11recalculateEv"},
      {"JobObjIpoAxsVel::checkForRecalculateBecauseOfModulo",
       "_ZNK6motion4core3ipo15JobObjIpoAxsVel34checkForRecalculateBecauseOfModuloEv"},
      {"JobObjIpoAxsVel::copyDataToIpo",
       "_ZN6motion4core3ipo15JobObjIpoAxsVel13copyDataToIpoEv"},
      {"JobObjIpoAxsVel::getActCommandAcceleration",
       "_ZNK6motion4core3ipo15JobObjIpoAxsVel25getActCommandAccelerationEv"},
      {"JobObjIpoAxsVel::getActCommandVelocity",
       "_ZNK6motion4core3ipo15JobObjIpoAxsVel21getActCommandVelocityEv"},
      {"JobObjIpoAxsVel::recalculate",
       "_ZN6motion4core3ipo15JobObjIpoAxsVel11recalculateEv"},
      {"JobObjIpoKin::getActCommandAcceleration",
       "_ZNK6motion4core3ipo12JobObjIpoKin25getActCommandAccelerationEv"},
      {"JobObjIpoKin::getActCommandVelocity",
       "_ZNK6motion4core3ipo12JobObjIpoKin21getActCommandVelocityEv"},
      {"JobObjIpoKin::ipoFinished",
       "_ZN6motion4core3ipo12JobObjIpoKin11ipoFinishedEb"},
      {"JobObjIpoKin::prepare",
       "_ZN6motion4core3ipo12JobObjIpoKin7prepareEv"},
      {"JobObjIpoKinAsync::ipoFinished",
       "_ZN6motion4core3ipo17JobObjIpoKinAsync11ipoFinishedEb"},
      {"JobObjIpoKinAsync::prepareDriveSLSData",
       "_ZN6motion4core3ipo17JobObjIpoKinAsync19prepareDriveSLSDataEv"},
      {"JobObjIpoKinAsync::replan",
       "_ZN6motion4core3ipo17JobObjIpoKinAsync6replanERKSt5arrayIdLm16EEddNS0_4data24DriveSafetyOperatio"
       "nModeE"},
      {"JobObjKinChasing::calcAdditionalSafeZoneLinesJob",
       "_ZN6motion4core3ipo16JobObjKinChasing30calcAdditionalSafeZoneLinesJobEv"},
      {"JobObjKinChasing::calculateChasingStateJob",
       "_ZN6motion4core3ipo16JobObjKinChasing24calculateChasingStateJobEv"},
      {"JobObjKinChasing::getKinAxesStateJob",
       "_ZN6motion4core3ipo16JobObjKinChasing18getKinAxesStateJobEv"},
      {"JobObjKinChasing::initKinAxsDataJob",
       "_ZN6motion4core3ipo16JobObjKinChasing17initKinAxsDataJobEv"},
      {"JobObjSafeZones::transformPosBwd",
       "_ZN6motion4core3job15JobObjSafeZones15transformPosBwdERNS0_3cmd7KinPoseENS3_8CoordSysE"},
      {"JobObjSafeZones::transformPosFwd",
       "_ZN6motion4core3job15JobObjSafeZones15transformPosFwdERNS0_3cmd7KinPoseE"},
      {"PathConstrains::calcAccPathConstraints",
       "_ZNK6motion4core3job14PathConstrains22calcAccPathConstraintsERNS1_15SinglePointDataE"},
      {"PathConstrains::calcAxisDerivativesNum",
       "_ZN6motion4core3job14PathConstrains22calcAxisDerivativesNumERA7_KddRNS1_10AxsGeoDataE"},
      {"PathConstrains::calcJrkPathConstraints",
       "_ZNK6motion4core3job14PathConstrains22calcJrkPathConstraintsERNS1_15SinglePointDataE"},
      {"PathConstrains::calcVelPathConstraints",
       "_ZNK6motion4core3job14PathConstrains22calcVelPathConstraintsERNS1_15SinglePointDataE"},
      {"PrepareZones::breakRampCheckSingleCmd",
       "_ZN6motion4core3job12PrepareZones23breakRampCheckSingleCmdEPNS0_3ipo12IZoneManagerE"},
      {"PrepareZones::breakRampCheckSomeCmds",
       "_ZN6motion4core3job12PrepareZones22breakRampCheckSomeCmdsERKSt6vectorIPNS1_15IJobDataHandlerESaI"
       "S5_EEj"},
      {"RawIpo::calculateNonLinearCase",
       "_ZN6motion4core7raw_ipo6RawIpo22calculateNonLinearCaseERNS0_3cmd14DynamicLimitsTE"},
      {"RawIpo::checkLinearCase",
       "_ZN6motion4core7raw_ipo6RawIpo15checkLinearCaseERNS0_3cmd14DynamicLimitsTE"},
      {"RawIpo::findLimit",
       "_ZN6motion4core7raw_ipo6RawIpo9findLimitERNS0_3cmd14DynamicLimitsTEPFdRKS4_ENS1_16DynamicLimitTy"
       "peE"},
      {"RawIpo::findLimitRange",
       "_ZN6motion4core7raw_ipo6RawIpo14findLimitRangeERdmmPFdRKNS0_3cmd14DynamicLimitsTEENS1_16DynamicL"
       "imitTypeE"},
      {"RawIpo::initPathDataSet",
       "_ZN6motion4core7raw_ipo6RawIpo15initPathDataSetEdd"},
      {"RawIpo::isEqual",
       "_ZN6motion4core7raw_ipo6RawIpo7isEqualERNS2_14EvaluationDataES4_"},
      {"RawIpoIVAJ::calculateAdditionalLimits",
       "_ZN6motion4core3job10RawIpoIVAJ25calculateAdditionalLimitsEPKNS0_3cmd10KinAxsCfgTE"},
      {"RawIpoIVAJ::prepareInitialZone",
       "_ZN6motion4core3job10RawIpoIVAJ18prepareInitialZoneEd"},
      {"RawIpoIVAJ::refineZones",
       "_ZN6motion4core3job10RawIpoIVAJ11refineZonesEv"},
      {"RawIpoIVAJ::splitZone",
       "_ZN6motion4core3job10RawIpoIVAJ9splitZoneERNS0_3ipo4ZoneERNS1_8ZoneDataEd"},
      {"Reparametrization::checkLinRepara",
       "_ZN6motion4core3geo17Reparametrization14checkLinReparaERNS1_19IReparaPoseFunctionE"},
  };
  for (const auto& c : cases) {
    const char* file = exporterOf(lib, c.symbol);
    EXPECT_TRUE(file != nullptr && endsWith(file, "/libmov_jobs.so"))
        << c.name << " is not exported by libmov_jobs.so";
  }
  dlclose(lib);
}

}  // namespace
