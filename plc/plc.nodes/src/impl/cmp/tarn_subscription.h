#pragma once
// Subscriptions of PLC programs: notifications arrive in the data-layer
// client's thread and wait here until a PLC task takes them over into its
// node value records at its own point of the cycle.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/variant.h"
#include "plc/runtime/plc_types.h"
#include "tarn_datalayer.h"
#include "tarn_externals.h"

namespace plc::cmp::datalayer {

struct SubscribedNode {
  std::vector<tagdl_nodevalue_struct*> users;
  comm::datalayer::Variant value;
  comm::datalayer::Variant info;
  std::string address;
  std::vector<bool> changed;
  std::vector<uint64_t> deliveredTimestamps;
  uint64_t timestamp = 0;
  DlResult errorState = DL_OK;
};

class SubscriptionManager {
 public:
  static SubscriptionManager& instance();
  virtual ~SubscriptionManager() = default;

  DlResult createSubscription(std::string id, tagdl_nodevalue_struct* properties, uint8_t* done,
                              uint32_t* result, tagdl_nodevalue_struct* answer, RTS_UINTPTR client);
  DlResult subscribe(std::string id, uint8_t* done, const std::vector<std::string>& addresses,
                     const std::vector<tagdl_nodevalue_struct*>& users, uint32_t* result,
                     tagdl_nodevalue_struct* answer, RTS_UINTPTR client);
  DlResult unsubscribe(std::string id, uint8_t* done, const std::vector<std::string>& addresses,
                       uint32_t* result, tagdl_nodevalue_struct* answer, RTS_UINTPTR client, bool removeLocal);
  DlResult addSubscriptionID(std::string id, std::string address, tagdl_nodevalue_struct* user);
  DlResult removeSubscriptionID(std::string id, std::string address);
  DlResult updateSubscriptionValues(std::string id);
  bool getValueState(std::string id, std::string address, tagdl_nodevalue_struct* user);
  DlResult GetErrorStateByNodeName(std::string id, std::string address, tagdl_nodevalue_struct* user);

 private:
  friend void processSubscriptionResponse(std::string id, DlResult result,
                                          const std::vector<comm::datalayer::NotifyItem>& items);
  friend void ::dl_clientsub__fb_exit(void*);
  friend struct SubscriptionManagerTestAccess;
  friend class SubscriptionManagerGuard;

  SubscriptionManager() = default;
  // Ids of the table, in order; clearing ends every subscription's entry.
  std::vector<std::string> ids();
  void clear();

  std::map<std::string, std::map<std::string, SubscribedNode>> m_table;
  InheritMutex m_mutex;
  static std::atomic<SubscriptionManager*> m_instance;
};

// Deletes the manager at process exit.
class SubscriptionManagerGuard {
 public:
  ~SubscriptionManagerGuard();
};

void createSubscriptionResult(std::string id, uint8_t* done, uint32_t* result,
                              tagdl_nodevalue_struct* answer, RTS_UINTPTR client, DlResult answerResult,
                              const comm::datalayer::Variant* value);
// The notification callback: stores each accepted value in the manager.
void processSubscriptionResponse(std::string id, DlResult result,
                                 const std::vector<comm::datalayer::NotifyItem>& items);
void subscribedResult(std::string id, uint8_t* done, uint32_t* result, tagdl_nodevalue_struct* answer,
                      DlResult answerResult, const comm::datalayer::Variant* value);

}  // namespace plc::cmp::datalayer
