#include "client_counters.h"

#include "tarn_datalayer.h"

namespace plc::cmp::datalayer {

ClientCounters readClientCounters() {
  const TarnDataLayerClientManager& m = TarnDataLayerClientManager::instance();
  ClientCounters c;
  c.started = m.getStartedRequestsCounter();
  c.startedThread = m.getStartedRequestsThreadCounter();
  c.startedDatalayer = m.getStartedRequestsDatalayerCounter();
  c.restarted = m.getRestartedRequestsCounter();
  return c;
}

void initClientManager() { TarnDataLayerClientManager::instance().init(); }

}  // namespace plc::cmp::datalayer
