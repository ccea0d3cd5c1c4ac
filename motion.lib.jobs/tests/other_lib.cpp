/*
 * Instantiates NamedType for two pairs of value type and tag, and returns each getMyID() through a
 * C-linkage function.
 */
#include "other_lib.h"

#include "motion/core/job/job_data_tags.h"

extern "C" std::uint64_t otherLibIpoKinVelId() {
  return motion::core::NamedType<double, motion::core::IpoKinVel___t>::getMyID();
}
extern "C" std::uint64_t otherLibGeometryReadId() {
  return motion::core::NamedType<motion::core::job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>::getMyID();
}
