#pragma once
// Follows the time synchronisation of the instance's port: subscribes the
// port's endpoint node, and through the target its metadata names, whether
// that synchronisation has started; reduced to the instance's NIC
// time-sync status (0 unknown, 1 PHC_SYNC, 2 ECM_INITIALIZATION).

#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "features/feature_base.h"

namespace comm::ethercat::master {

class DataLayerNrtInst : public FeatureInstBase {
 public:
  DataLayerNrtInst(ManagerData** managerData, InstanceData** instanceData)
      : FeatureInstBase(managerData, instanceData) {}
  ~DataLayerNrtInst() override;
  uint32_t u32Start();
  uint32_t u32Stop();
  comm::datalayer::IClient::NotifyCallback SyncEndpointSubscriptionCallback();
  comm::datalayer::IClient::ResponseCallback SubscriptionResponseCallback();

 private:
  friend struct CemTestAccess;
  [[gnu::visibility("hidden")]] std::string subscriptionId() const;
  [[gnu::visibility("hidden")]] std::string endpointAddress() const;
  [[gnu::visibility("hidden")]] std::string targetStatusAddress() const;
  [[gnu::visibility("hidden")]] void vOnNotify(comm::datalayer::DlResult result,
                                               const std::vector<comm::datalayer::NotifyItem>& items);
  // The texts: a repeated start rewrites them while the client's thread may
  // be reading them in a notification.
  mutable std::mutex m_mutex;
  std::string m_id;
  std::string m_endpoint;
  std::string m_target;
};

}  // namespace comm::ethercat::master
