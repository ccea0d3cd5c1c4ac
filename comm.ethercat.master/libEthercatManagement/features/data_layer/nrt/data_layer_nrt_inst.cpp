/*
 * Tracks through data layer notifications whether the instance's network port is time
 * synchronised, and writes the outcome to the instance data. u32Start creates one subscription and
 * adds the port's endpoint node to it; from then on vOnNotify drives the work. Metadata of the
 * endpoint yields a target, whose is-started node joins the same subscription, and data from that
 * node sets the status. The texts m_id, m_endpoint and m_target link these steps; they are read
 * and written under m_mutex, which is not held during calls to the client.
 */
#include "features/data_layer/nrt/data_layer_nrt_inst.h"

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/dl_result.h"
#include "ethercat_master/cem_timings.h"
#include "features/paths/path_service.h"
#include "features/trace_mgmt/cem_trace.h"
#include "metadata_generated.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"

namespace comm::ethercat::master {

namespace dl = comm::datalayer;

namespace {
// Joins two path parts in a buffer of CEM_TEXT_SIZE. The outcome goes to result, which must not be
// null; on failure the returned text is empty, so callers check result before they use it.
std::string combine(const std::string& a, const std::string& b, uint32_t* result) {
  char out[CEM_TEXT_SIZE] = {};
  *result = PathServiceMan::u32CombinePath(out, sizeof out, a.c_str(), b.c_str());
  return cemSucceeded(*result) ? std::string(out) : std::string();
}
}  // namespace

// Ends the subscription by its stored ID, provided the instance data and a client can still be
// reached; otherwise only the status changes.
DataLayerNrtInst::~DataLayerNrtInst() {
  dl::IClient* client = nullptr;
  if (id() != nullptr && cemSucceeded(id()->u32GetDlClient(&client)) && client != nullptr)
    client->unsubscribeSync(subscriptionId());
  m_u32Status = CEM_STATUS_DESTROYED;
}

// Returns a copy made under the lock, so the caller can keep using the text while a repeated start
// rewrites the member. The two getters below work the same way.
std::string DataLayerNrtInst::subscriptionId() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_id;
}
std::string DataLayerNrtInst::endpointAddress() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_endpoint;
}
std::string DataLayerNrtInst::targetStatusAddress() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_target;
}

// The callback holds a plain this and does not keep the object alive, so the subscription has to
// end before the object does.
dl::IClient::NotifyCallback DataLayerNrtInst::SyncEndpointSubscriptionCallback() {
  return [this](dl::DlResult result, const std::vector<dl::NotifyItem>& items) { vOnNotify(result, items); };
}

// Captures a copy of the trace index instead of this: the response to an asynchronous call may
// come late, and logging it then needs nothing from the object.
dl::IClient::ResponseCallback DataLayerNrtInst::SubscriptionResponseCallback() {
  const uint32_t trace = m_u32TraceIndex;
  return [trace](dl::DlResult result, const dl::Variant*) {
    CEM_INST_MSG(trace, "SubscriptionRegisterResponseCallback: %x", static_cast<unsigned>(static_cast<uint32_t>(result)));
  };
}

uint32_t DataLayerNrtInst::u32Start() {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  // Reset before the first step that can fail, so a start that stops early leaves UNKNOWN and not
  // the status of an earlier run.
  data->u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus_UNKNOWN);
  dl::IClient* client = nullptr;
  if (const uint32_t r = data->u32GetDlClient(&client); cemFailed(r)) return r;
  if (client == nullptr) return CEM_E_FAILED;
  char name[CEM_TEXT_SIZE] = {};
  if (const uint32_t r = data->u32GetInstanceName(name, sizeof name); cemFailed(r)) return r;
  // Each text is kept as soon as it is set: a stop after a failed start
  // names the subscription of this start.
  const std::string idBase = "fieldbuses/ethercat/master";
  const std::string endpointBase = "system/time/synchronization/endpoints";
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_id = idBase;
  }
  uint32_t result = CEM_S_OK;
  const std::string id = combine(idBase, name, &result);
  if (cemFailed(result)) return result;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_id = id;
    m_endpoint = endpointBase;
  }
  rCEM_LINK_LAYER_CONFIG_INFO link{};
  if (const uint32_t r = data->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &link); cemFailed(r)) return r;
  // The port is read as a C string below; the forced terminator bounds that read even if the name
  // fills the whole array.
  link.acPort[sizeof link.acPort - 1] = '\0';
  const std::string endpoint = combine(endpointBase, link.acPort, &result);
  if (cemFailed(result)) return result;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_endpoint = endpoint;
  }
  flatbuffers::FlatBufferBuilder b(256);
  // FlatBuffers are built from the inside out: the change events must exist before the property
  // that holds them, and the property before the subscription properties.
  auto events = dl::CreateChangeEvents(b, dl::DataChangeTrigger_StatusValue, false, true);
  std::vector<flatbuffers::Offset<dl::Property>> rules{dl::CreateProperty(b, dl::Properties_ChangeEvents, events.Union())};
  b.Finish(dl::CreateSubscriptionPropertiesDirect(b, id.c_str(), 60000, cemTimings().timeSyncPublishMs.load(), &rules));
  dl::Variant properties;
  properties.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  // The subscription has to exist before subscribeSync can add a node to it by ID. From here on
  // vOnNotify may run, which is why both texts were stored earlier.
  const dl::DlResult created = client->createSubscriptionSync(properties, SyncEndpointSubscriptionCallback(), "");
  // The top bit of a DlResult marks a failure; the same test is used for the other client calls
  // here.
  if ((static_cast<uint32_t>(created) & 0x80000000u) != 0) {
    CEM_BUNDLE_ERR("Create subscription with ID: %s, failed with '%s'", id.c_str(), created.toString());
    return result;
  }
  const dl::DlResult subscribed = client->subscribeSync(id, endpoint);
  if ((static_cast<uint32_t>(subscribed) & 0x80000000u) != 0)
    CEM_BUNDLE_ERR("Subscription ID: '%s' register '%s' failed with '%s'", id.c_str(), endpoint.c_str(),
                   subscribed.toString());
  return result;
}

// Returns the outcome of the client lookup, not that of unsubscribing. A lookup that succeeds but
// yields a null client skips the unsubscribing and still returns success.
uint32_t DataLayerNrtInst::u32Stop() {
  dl::IClient* client = nullptr;
  const uint32_t r = id() != nullptr ? id()->u32GetDlClient(&client) : CEM_E_NOT_AVAILABLE;
  if (cemSucceeded(r) && client != nullptr) {
    // A copy, so that m_mutex is free during the synchronous call; a notification running
    // meanwhile takes the same non-recursive lock.
    const std::string sid = subscriptionId();
    CEM_INST_MSG(m_u32TraceIndex, "Unsubscribe ID: '%s'", sid.c_str());
    client->unsubscribeSync(sid);
  }
  return r;
}

// Handles a batch of items, each either metadata of the endpoint or data of the target's status
// node. Items that match neither, or whose info cannot be read, are passed over without ending the
// batch.
void DataLayerNrtInst::vOnNotify(dl::DlResult, const std::vector<dl::NotifyItem>& items) {
  InstanceData* data = id();
  if (data == nullptr) return;
  const std::string endpoint = endpointAddress();
  const std::string sid = subscriptionId();
  uint32_t running = CEM_S_OK;
  for (const auto& item : items) {
    const auto* infoBytes = static_cast<const uint8_t*>(item.info.getData());
    if (item.info.getType() != dl::VariantType::FLATBUFFERS || infoBytes == nullptr) continue;
    flatbuffers::Verifier infoVerifier(infoBytes, item.info.getSize());
    // The generated accessors follow offsets inside the buffer without checking them, so the
    // buffer is verified before GetNotifyInfo reads it.
    if (!dl::VerifyNotifyInfoBuffer(infoVerifier)) continue;
    const auto* info = dl::GetNotifyInfo(infoBytes);
    if (info->node() == nullptr) continue;
    const std::string node = info->node()->str();
    // Read anew for each item, unlike the endpoint and the ID: an earlier item of the same batch
    // may have set or cleared it.
    const std::string target = targetStatusAddress();
    if (node == endpoint && info->notifyType() == dl::NotifyType_Metadata) {
      CEM_INST_MSG(m_u32TraceIndex, "SyncSubscriptionCallback: new metadata for %s", node.c_str());
      const auto* bytes = static_cast<const uint8_t*>(item.data.getData());
      if (item.data.getType() != dl::VariantType::FLATBUFFERS || bytes == nullptr) continue;
      flatbuffers::Verifier verifier(bytes, item.data.getSize());
      if (!dl::VerifyMetadataBuffer(verifier)) continue;
      const auto* metadata = dl::GetMetadata(bytes);
      // Stays empty if the metadata has no usable reference of type "target"; otherwise the first
      // such reference wins.
      std::string found;
      if (metadata->references() != nullptr)
        for (const auto* ref : *metadata->references())
          if (ref != nullptr && ref->type() != nullptr && ref->type()->str() == "target" &&
              ref->targetAddress() != nullptr) {
            found = ref->targetAddress()->str();
            break;
          }
      dl::IClient* client = nullptr;
      if (cemSucceeded(running)) running = data->u32GetDlClient(&client);
      // Subscribes only while no target is stored, so repeated metadata that still names a target
      // does not register the node again.
      if (!found.empty() && target.empty() && cemSucceeded(running)) {
        const std::string status = combine(found, "status/is-started", &running);
        if (cemSucceeded(running)) {
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Stored before the node is subscribed, because its first data may arrive at once and
            // is matched against m_target.
            m_target = status;
          }
          CEM_INST_MSG(m_u32TraceIndex, "Subscription ID: '%s' register '%s'", sid.c_str(), status.c_str());
          if (client != nullptr) {
            const dl::DlResult r = client->subscribeAsync(sid, status, SubscriptionResponseCallback());
            if ((static_cast<uint32_t>(r) & 0x80000000u) != 0)
              CEM_INST_MSG(m_u32TraceIndex, "Subscription ID: '%s' register '%s' failed with '%s'", sid.c_str(),
                           status.c_str(), r.toString());
          }
        }
      } else if (found.empty() && !target.empty()) {
        // The endpoint no longer names a target, so the node followed so far says nothing more
        // about it and the status falls back.
        CEM_INST_MSG(m_u32TraceIndex, "Subscripton: eCEM_NicTimeSyncStatus::ECM_INITIALIZATION");
        data->u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus_ECM_INITIALIZATION);
        CEM_INST_MSG(m_u32TraceIndex, "Subscription ID: '%s' unregister '%s'", sid.c_str(), target.c_str());
        if (client != nullptr) {
          const dl::DlResult r = client->unsubscribeAsync(sid, target, SubscriptionResponseCallback());
          if ((static_cast<uint32_t>(r) & 0x80000000u) != 0)
            CEM_INST_MSG(m_u32TraceIndex, "Subscription ID: '%s' unregister '%s' failed with '%s'", sid.c_str(),
                         target.c_str(), r.toString());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty target lets the next metadata that names one subscribe again, and keeps late
        // data of the old node from matching.
        m_target.clear();
      }
    } else if (!target.empty() && node == target && info->notifyType() == dl::NotifyType_Data) {
      CEM_INST_MSG(m_u32TraceIndex, "SyncSubscriptionCallback: data for %s", node.c_str());
      // A scalar's bytes are held inline, so only a buffer type (a text, an
      // array, raw bytes, a FlatBuffers value) can lack them.
      const bool buffer = dl::Variant::isBufferType(item.data.getType());
      const auto* bytes = static_cast<const uint8_t*>(item.data.getData());
      if (buffer && (bytes == nullptr || item.data.getSize() == 0)) running = CEM_E_FAILED;
      if (cemFailed(running) || bytes == nullptr) {
        data->u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus_ECM_INITIALIZATION);
      } else if (bytes[0] != 0) {
        // The first byte decides: 1 gives PHC_SYNC, 0 gives ECM_INITIALIZATION in the branch
        // below.
        data->u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus_PHC_SYNC);
        CEM_INST_MSG(m_u32TraceIndex, "Subscripton: eCEM_NicTimeSyncStatus::PHC_SYNC");
      } else {
        data->u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus_ECM_INITIALIZATION);
        CEM_INST_MSG(m_u32TraceIndex, "Subscripton: eCEM_NicTimeSyncStatus::ECM_INITIALIZATION");
      }
    }
  }
}

}  // namespace comm::ethercat::master
