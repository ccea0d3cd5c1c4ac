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
  };
  for (const auto& c : cases) {
    EXPECT_NE(dlsym(RTLD_DEFAULT, c.symbol), nullptr) << c.name << " is not exported";
  }
}

}  // namespace
