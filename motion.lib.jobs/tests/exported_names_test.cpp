// The operations the job library's classes are described by stay in its
// export table, private ones too: a sweep that hides helpers must not take
// them along.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "motion/core/job/job_data_handler.h"

namespace {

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

}  // namespace
