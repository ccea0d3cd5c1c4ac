/*
 * Holds one recorded signal: its configuration, its ring buffer, and the counts of instances that
 * use it and run it. A non-real-time channel owns a data layer client; the first startRun
 * subscribes to the source, the notifications are pushed into the ring, and the last stopRun
 * unsubscribes. A real-time channel just carries the bit position and type text by which others
 * sample it. Configuration and ring are read without the mutex, while m_mutex covers the client
 * and m_runMutex keeps starts and stops in order.
 */
#include <cstring>

#include "comm/osci/osci_channel_pool.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"

namespace comm::osci {

using comm::datalayer::DlResult;
using comm::datalayer::NotifyItem;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using Guard = std::lock_guard<std::mutex>;

OsciChannel::OsciChannel(std::shared_ptr<IOsciChannelCfg> cfg)
    : m_chanCfg(cfg), m_chanName(cfg ? cfg->getChanName() : std::string()) {}

// The client is taken out of the member under the guard, so either this or delNRTchanInfo deletes
// it, not both.
OsciChannel::~OsciChannel() {
  comm::datalayer::IClient* client = nullptr;
  {
    Guard lock(m_mutex);
    client = m_client;
    m_client = nullptr;
  }
  delete client;
}

void OsciChannel::setChanCfg(std::shared_ptr<IOsciChannelCfg> cfg) {
  Guard lock(m_mutex);
  m_chanCfg.store(std::move(cfg));
}

std::shared_ptr<IOsciChannelCfg> OsciChannel::getChanCfg() { return m_chanCfg.load(); }

// A channel without configuration counts as real-time, so startRun and stopRun leave subscriptions
// alone for it.
ChannelTypeEnum OsciChannel::channelType() {
  auto cfg = getChanCfg();
  return cfg ? cfg->getChanType() : CHANNEL_RT;
}

// Saturates at OSCI_MAX_INST_CNT: at the limit the count stays and the limit is returned, so the
// result alone does not tell whether this caller was added.
uint32_t OsciChannel::incInstCnt() {
  uint32_t count = m_instCnt.load();
  while (count < OSCI_MAX_INST_CNT && !m_instCnt.compare_exchange_weak(count, count + 1)) {
  }
  return count < OSCI_MAX_INST_CNT ? count + 1 : count;
}

uint32_t OsciChannel::decInstCnt() {
  uint32_t count = m_instCnt.load();
  while (count > 0 && !m_instCnt.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

// m_runMutex is held across the subscription call, so a stop cannot overtake a start that is still
// subscribing. A start is ignored when as many runs as instances are counted: with two instances,
// runs go 0, 1, 2, and just the step to 1 subscribes.
void OsciChannel::startRun() {
  std::lock_guard<std::mutex> order(m_runMutex);
  uint32_t run = m_runCnt.load();
  if (m_instCnt.load() <= run) return;
  m_runCnt.store(run + 1);
  if (run + 1 == 1 && channelType() == CHANNEL_NRT) subNRTsignalData();
}

// The mirror of startRun: the step from 1 to 0 unsubscribes, and a stop at 0 is ignored.
void OsciChannel::stopRun() {
  std::lock_guard<std::mutex> order(m_runMutex);
  const uint32_t run = m_runCnt.load();
  if (run == 0) return;
  m_runCnt.store(run - 1);
  if (run - 1 == 0 && channelType() == CHANNEL_NRT) unSubNRTsignalData();
}

// Replaces any earlier ring with an empty one. A reader that already holds the old ring keeps it
// alive through its shared_ptr.
void OsciChannel::createRingBuffer() {
  auto ring = std::make_shared<OsciRingBuffer>();
  Guard lock(m_mutex);
  m_ringBuffer.store(std::move(ring));
}

void OsciChannel::deleteRingBuffer() {
  Guard lock(m_mutex);
  m_ringBuffer.store(nullptr);
}

std::shared_ptr<OsciRingBuffer> OsciChannel::getRingBuffer() { return m_ringBuffer.load(); }

// Takes no lock, so it belongs before the channel is put into the pool, where the tick can reach
// it.
void OsciChannel::setRTchanInfo(uint32_t bitSize, uint32_t bitOffset, const std::string& type) {
  m_rtBitSize = bitSize;
  m_rtBitOffset = bitOffset;
  std::memset(m_rtType, 0, sizeof m_rtType);
  // Copies at most one byte less than the field, so the zeros written before leave the text
  // terminated; a longer type text would be cut.
  std::memcpy(m_rtType, type.data(), std::min(type.size(), sizeof m_rtType - 1));
}

// The channel owns the client from here on and deletes it in delNRTchanInfo or the destructor.
void OsciChannel::setNRTchanInfo(comm::datalayer::IClient* client, uint64_t size, VariantType type) {
  Guard lock(m_mutex);
  m_client = client;
  m_nrtSize = size;
  m_nrtType = type;
}

// The callback captures the bare this pointer, so the client has to end before the channel does;
// both places that delete the client keep that order.
comm::datalayer::IClient::NotifyCallback OsciChannel::NRTSubCallback() {
  return [this](DlResult result, const std::vector<NotifyItem>& items) {
    if (static_cast<int32_t>(result) < 0) return;
    // The local shared_ptr keeps the ring alive for the whole batch even if deleteRingBuffer runs
    // meanwhile.
    auto ring = getRingBuffer();
    if (!ring) return;
    for (const auto& item : items) {
      // Stays 0 when the item carries no NotifyInfo that passes verification; the value is
      // recorded all the same.
      uint64_t timestamp = 0;
      if (item.info.getType() == VariantType::FLATBUFFERS && item.info.getData() != nullptr) {
        const bool valid = item.info.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
          return verifier.VerifyBuffer<comm::datalayer::NotifyInfo>(nullptr);
        }) == comm::datalayer::DL_OK;
        if (valid) timestamp = flatbuffers::GetRoot<comm::datalayer::NotifyInfo>(item.info.getData())->timestamp();
      }
      OsciRecValue value;
      value.setTimeRec(timestamp);
      value.setRecVal(item.data);
      ring->push(value);
    }
  };
}

OsciResult OsciChannel::subNRTsignalData() {
  auto cfg = getChanCfg();
  const std::string source = cfg ? cfg->getChanSource() : std::string();
  comm::datalayer::IClient* client = nullptr;
  {
    Guard lock(m_mutex);
    client = m_client;
  }
  if (client == nullptr || source.empty()) return ERR_OSCI_NULLPTR;
  namespace dl = comm::datalayer;
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<dl::Property>> rules;
  // Each inner table is built as an argument, so it is finished before its Property starts;
  // FlatBuffers does not allow tables to be built nested.
  rules.push_back(dl::CreateProperty(builder, dl::Properties_Queueing, dl::CreateQueueing(builder).Union()));
  rules.push_back(dl::CreateProperty(builder, dl::Properties_Sampling, dl::CreateSampling(builder, 100000).Union()));
  rules.push_back(dl::CreateProperty(
      builder, dl::Properties_ChangeEvents,
      dl::CreateChangeEvents(builder, dl::DataChangeTrigger_StatusValueTimestamp, false, false).Union()));
  builder.Finish(dl::CreateSubscriptionPropertiesDirect(builder, source.c_str(), 60000, 1000, &rules, 10000));
  Variant properties;
  // The builder owns this buffer and stays in scope until createSubscriptionSync has returned.
  properties.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  if (static_cast<int32_t>(client->createSubscriptionSync(properties, NRTSubCallback(), "")) < 0) {
    OSCI_DIAG(0x100F0006, 0x0C310726, OSCI_ENTITY, "Channel name is %s, Channel source is %s ", m_chanName.c_str(),
              source.c_str());
    return ERR_SUBSCRIPTION_CREATE;
  }
  if (static_cast<int32_t>(client->subscribeSync(source, source)) < 0) {
    OSCI_DIAG(0x100F0006, 0x0C310727, OSCI_ENTITY, "Channel name is %s, Channel source is %s ", m_chanName.c_str(),
              source.c_str());
    return ERR_SUBSCRIPTION_SUBSCRIBE;
  }
  return OSCI_OK;
}

// The source text doubles as the subscription's name, so the configured source has to be the same
// here as it was in subNRTsignalData.
OsciResult OsciChannel::unSubNRTsignalData() {
  auto cfg = getChanCfg();
  const std::string source = cfg ? cfg->getChanSource() : std::string();
  comm::datalayer::IClient* client = nullptr;
  {
    Guard lock(m_mutex);
    client = m_client;
  }
  if (client == nullptr || source.empty()) return ERR_OSCI_NULLPTR;
  if (static_cast<int32_t>(client->unsubscribeSync(source)) < 0) {
    OSCI_DIAG(0x100F0006, 0x0C310728, "Oscilloscpe", "Channel name is %s, Channel source is %s ", m_chanName.c_str(),
              source.c_str());
    return ERR_SUBSCRIPTION_REMOVE;
  }
  return OSCI_OK;
}

// Client, size and type are cleared together under the guard, and the client is deleted outside
// it. A call without a client, such as a second one, is reported as a diagnosis and deletes
// nothing.
void OsciChannel::delNRTchanInfo() {
  comm::datalayer::IClient* client = nullptr;
  {
    Guard lock(m_mutex);
    client = m_client;
    m_client = nullptr;
    m_nrtSize = 0;
    m_nrtType = VariantType::UNKNOWN;
  }
  if (client == nullptr) {
    auto cfg = getChanCfg();
    OSCI_DIAG(0x100F0011, 0x0C310725, OSCI_ENTITY, "Channel name is %s, Channel source is %s ", m_chanName.c_str(),
              cfg ? cfg->getChanSource().c_str() : "");
    return;
  }
  // Ends the client thread: no notification runs after this.
  delete client;
}

}  // namespace comm::osci
