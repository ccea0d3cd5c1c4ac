/*
 * Defines the copy constructor and destructor of GenericSyncParamT; a new field must be added to
 * the copy list by hand.
 */
#include "cmd/sync_cmd_params.h"

namespace motion::sync {


GenericSyncParamT::GenericSyncParamT(const GenericSyncParamT& other)
    : masterName(other.masterName),
      pipelineName(other.pipelineName),
      axisObj(other.axisObj),
      syncSource(other.syncSource) {}

GenericSyncParamT::~GenericSyncParamT() = default;

}  // namespace motion::sync
