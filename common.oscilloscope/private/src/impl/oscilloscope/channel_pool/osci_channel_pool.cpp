/*
 * Shares recorded channels between oscilloscope instances, keyed by source, and samples the
 * real-time ones on a periodic tick. addChan counts another user of a known source or builds a
 * channel, checks that it can be read and files it; delChan undoes this when the last user goes.
 * Commands change m_chanPool under m_mutex and then publish a separate list, which
 * writeRTdataTochanRingbuffer walks without that guard, copying bits from mapped memory into each
 * running channel's ring. Readers fetch values newer than a given time from the rings. Failed
 * memory accesses travel from the tick through a small lock-free slot to sendRTdiagnosis, which
 * reports them on another path.
 */
#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"
#include "memory_map_generated.h"

namespace comm::osci {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using Guard = std::lock_guard<std::mutex>;

namespace {

// The root of the oscilloscope's own node tree.
bool isOwnNode(const std::string& address) {
  // The closing slash is part of the match: "/oscilloscope/x" is an own node, while
  // "oscilloscope2/x" and a bare "oscilloscope" are not.
  constexpr std::string_view ROOT = "oscilloscope/";
  std::string_view rest(address);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.substr(0, ROOT.size()) == ROOT;
}

// To be called after the list has been exchanged. An even epoch means that no tick can still hold
// the old list; from an odd value such as 5, any other value shows that this tick has ended.
void waitForTick(const std::atomic<uint64_t>& epoch) {
  const uint64_t seen = epoch.load();
  if ((seen & 1) == 0) return;
  while (epoch.load() == seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Size in bytes: buffer types report their own, the fixed scalars follow from the type, and a type
// not listed gives 0.
size_t variantSize(const Variant& value) {
  if (Variant::isBufferType(value.getType())) return value.getSize();
  switch (value.getType()) {
    case VariantType::BOOL8:
    case VariantType::INT8:
    case VariantType::UINT8:
      return 1;
    case VariantType::INT16:
    case VariantType::UINT16:
      return 2;
    case VariantType::INT32:
    case VariantType::UINT32:
    case VariantType::FLOAT32:
      return 4;
    case VariantType::INT64:
    case VariantType::UINT64:
    case VariantType::FLOAT64:
    case VariantType::TIMESTAMP:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

// Copies one variable out of the mapped memory into a T and pushes it with the tick's time. The
// field fills the value from its lowest bit and the rest stays zero: the five bits 10110 read into
// an unsigned char give 22.
template <typename T>
void OsciChannelPool::copyRTdata2RingBuffer(uint8_t* data, std::shared_ptr<IOsciChannel> channel) {
  T value;
  // copyBits keeps the target bits outside its range, so the value has to start as zeros.
  std::memset(&value, 0, sizeof value);
  // Never more bits than T holds; a wider field is refused at entry.
  const uint32_t offset = channel->getRTbitoffset();
  const uint32_t size = std::min<uint32_t>(channel->getRTbitsize(), sizeof(T) * 8);
  if constexpr (std::is_same_v<T, bool>) {
    // A bool may hold only 0 or 1: its bits go through a byte.
    uint8_t byte = 0;
    // One byte is enough, because size was limited to sizeof(bool) * 8 bits; any set bit among
    // them counts as true.
    copyBits(&byte, 0, data, offset, size);
    value = byte != 0;
  } else {
    copyBits(reinterpret_cast<uint8_t*>(&value), 0, data, offset, size);
  }
  Variant variant;
  variant.setValue(value);
  OsciRecValue record;
  record.setRecVal(variant);
  // The time is taken once per tick, so all channels sampled in one tick carry the same stamp and
  // can be lined up.
  record.setTimeRec(m_tickTime.getTimeVal());
  if (std::shared_ptr<OsciRingBuffer> ring = channel->getRingBuffer()) ring->push(record);
}

// Maps a variable's type text to the member function that copies it. addRTChan refuses types
// without an entry here. The 64-bit integer rows use long, so they rely on a platform where long
// has 64 bits.
const std::unordered_map<std::string, OsciChannelPool::CopyRule> OsciChannelPool::copyRTdataMap = {
    {"types/datalayer/bool8", &OsciChannelPool::copyRTdata2RingBuffer<bool>},
    {"types/datalayer/int8", &OsciChannelPool::copyRTdata2RingBuffer<signed char>},
    {"types/datalayer/uint8", &OsciChannelPool::copyRTdata2RingBuffer<unsigned char>},
    {"types/datalayer/int16", &OsciChannelPool::copyRTdata2RingBuffer<short>},
    {"types/datalayer/uint16", &OsciChannelPool::copyRTdata2RingBuffer<unsigned short>},
    {"types/datalayer/int32", &OsciChannelPool::copyRTdata2RingBuffer<int>},
    {"types/datalayer/uint32", &OsciChannelPool::copyRTdata2RingBuffer<unsigned int>},
    {"types/datalayer/int64", &OsciChannelPool::copyRTdata2RingBuffer<long>},
    {"types/datalayer/uint64", &OsciChannelPool::copyRTdata2RingBuffer<unsigned long>},
    {"types/datalayer/float32", &OsciChannelPool::copyRTdata2RingBuffer<float>},
    {"types/datalayer/float64", &OsciChannelPool::copyRTdata2RingBuffer<double>},
    {"types/plc/bit", &OsciChannelPool::copyRTdata2RingBuffer<bool>},
    {"types/plc/bool", &OsciChannelPool::copyRTdata2RingBuffer<bool>},
    {"types/plc/byte", &OsciChannelPool::copyRTdata2RingBuffer<unsigned char>},
    {"types/plc/word", &OsciChannelPool::copyRTdata2RingBuffer<unsigned short>},
    {"types/plc/dword", &OsciChannelPool::copyRTdata2RingBuffer<unsigned int>},
    {"types/plc/lword", &OsciChannelPool::copyRTdata2RingBuffer<unsigned long>},
    {"types/plc/sint", &OsciChannelPool::copyRTdata2RingBuffer<signed char>},
    {"types/plc/usint", &OsciChannelPool::copyRTdata2RingBuffer<unsigned char>},
    {"types/plc/int", &OsciChannelPool::copyRTdata2RingBuffer<short>},
    {"types/plc/uint", &OsciChannelPool::copyRTdata2RingBuffer<unsigned short>},
    {"types/plc/dint", &OsciChannelPool::copyRTdata2RingBuffer<int>},
    {"types/plc/udint", &OsciChannelPool::copyRTdata2RingBuffer<unsigned int>},
    {"types/plc/lint", &OsciChannelPool::copyRTdata2RingBuffer<long>},
    {"types/plc/ulint", &OsciChannelPool::copyRTdata2RingBuffer<unsigned long>},
    {"types/plc/real", &OsciChannelPool::copyRTdata2RingBuffer<float>},
    {"types/plc/lreal", &OsciChannelPool::copyRTdata2RingBuffer<double>},
};

namespace {

// The width in bits of the value type a copy rule fills.
template <typename... Ts>
uint32_t widthOfRule(OsciChannelPool::CopyRule rule) {
  // The fold compares the rule with the copy function of each listed type and keeps the width of
  // the match; without a match the width stays 0.
  uint32_t width = 0;
  ((rule == &OsciChannelPool::copyRTdata2RingBuffer<Ts> ? void(width = sizeof(Ts) * 8) : void()), ...);
  return width;
}

// A value type newly used in copyRTdataMap has to be added to this list too. Otherwise its width
// is 0 and addRTChan refuses each variable of it that has any bits.
uint32_t ruleWidth(OsciChannelPool::CopyRule rule) {
  return widthOfRule<bool, signed char, unsigned char, short, unsigned short, int, unsigned int, long, unsigned long,
                     float, double>(rule);
}

}  // namespace

// Copies count bits between arbitrary bit positions, counting from the lowest bit of each byte, in
// chunks that end at a target byte border. With dstBit 0, srcBit 6 and count 10, the first chunk
// takes 8 bits from source bytes 0 and 1, the second takes the top 2 bits of byte 1. Source byte 2
// is not touched, which matters at the end of the mapped memory.
void OsciChannelPool::copyBits(uint8_t* dst, const uint32_t& dstBit, const uint8_t* src, const uint32_t& srcBit,
                               const uint32_t& count) const {
  uint32_t done = 0;
  while (done < count) {
    const uint32_t d = dstBit + done;
    const uint32_t s = srcBit + done;
    const uint32_t dShift = d % 8;
    const uint32_t chunk = std::min(8 - dShift, count - done);
    const uint32_t sShift = s % 8;
    uint32_t bits = src[s / 8];
    // The second source byte only when the chunk reaches into it.
    if (sShift + chunk > 8) bits |= static_cast<uint32_t>(src[s / 8 + 1]) << 8;
    // A chunk has at most 8 bits, so it spans no more than two source bytes and the shifts stay
    // well inside 32 bits.
    bits = (bits >> sShift) & ((1u << chunk) - 1u);
    const uint32_t mask = ((1u << chunk) - 1u) << dShift;
    dst[d / 8] = static_cast<uint8_t>((dst[d / 8] & ~mask) | ((bits << dShift) & mask));
    done += chunk;
  }
}

OsciChannelPool::OsciChannelPool(IOsciComponent* component)
    : m_rtDeviceMng(std::make_shared<OsciRTDeviceMng>(component)) {
  // The tick finds an empty list rather than null before the first channel is added.
  m_tickList.store(new TickList());
  if (component != nullptr) {
    setDataLayer(component->getDataLayer());
    setCmpIf(component);
  }
}

// Deletes the list without waiting on the epoch, so the tick must have stopped before. The
// channels are moved out first, so that their clients end without the guard held.
OsciChannelPool::~OsciChannelPool() {
  delete m_tickList.exchange(nullptr);
  std::unordered_map<std::string, std::shared_ptr<IOsciChannel>> channels;
  {
    Guard lock(m_mutex);
    channels.swap(m_chanPool);
  }
  for (auto& [source, channel] : channels) {
    auto cfg = channel->getChanCfg();
    if (cfg && cfg->getChanType() == CHANNEL_NRT) channel->delNRTchanInfo();
  }
}

// The own guard is released before the device manager takes its mutex, so the two are not nested.
void OsciChannelPool::setDataLayer(comm::datalayer::IDataLayerFactory2* factory) {
  {
    Guard lock(m_mutex);
    m_dataLayer = factory;
  }
  m_rtDeviceMng->setDataLayer(factory);
}

void OsciChannelPool::setCmpIf(IOsciComponent* component) {
  Guard lock(m_mutex);
  m_osciCmpIf = component;
}

IOsciComponent* OsciChannelPool::getOsciCmpIf() {
  Guard lock(m_mutex);
  return m_osciCmpIf;
}

void OsciChannelPool::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  Guard lock(m_mutex);
  m_entityInfoIf = std::move(info);
}

std::shared_ptr<IOsciEntityInfo> OsciChannelPool::entity() {
  Guard lock(m_mutex);
  return m_entityInfoIf;
}

// Copies address, kind and type text into the entries, so the tick needs neither the guard nor new
// strings. A configuration changed later through setChanCfg shows its new address and kind only
// after the next publish. Callers must not hold m_mutex, and a call from inside the tick would
// wait for itself.
void OsciChannelPool::publishTickList() {
  auto* list = new TickList();
  const TickList* old = nullptr;
  {
    // Built and swapped in under the guard, in the pool's own order: two
    // publishers never swap in each other's older list.
    Guard lock(m_mutex);
    list->reserve(m_chanPool.size());
    for (const auto& [source, channel] : m_chanPool) {
      TickEntry entry;
      entry.channel = channel;
      if (auto cfg = channel->getChanCfg()) {
        entry.address = cfg->getChanRTDevPath();
        entry.realTime = cfg->getChanType() == CHANNEL_RT;
      }
      entry.type = channel->getRTsignaltype();
      list->push_back(std::move(entry));
    }
    old = m_tickList.exchange(list);
  }
  // The tick leaves the old list before it goes.
  waitForTick(m_tickEpoch);
  delete old;
}

// Looks the source up a second time, because addChan let go of the guard while it opened memory or
// read the node.
OsciResult OsciChannelPool::insert(const std::string& source, const std::shared_ptr<OsciChannel>& channel,
                                   bool realTime) {
  bool raced = false;
  std::shared_ptr<IOsciChannel> existing;
  {
    Guard lock(m_mutex);
    auto it = m_chanPool.find(source);
    if (it != m_chanPool.end()) {
      raced = true;
      existing = it->second;
    } else {
      m_chanPool.emplace(source, channel);
    }
  }
  if (raced) {
    // Another command thread filed the source meanwhile: count one more
    // user of that channel; this one goes.
    existing->incInstCnt();
    // Only a non-real-time channel has a client to end.
    if (!realTime) channel->delNRTchanInfo();
    return OSCI_OK;
  }
  publishTickList();
  return OSCI_OK;
}

// For a source already in the pool this counts one more user and ignores cfg, which may then be
// null. For a new source the slow work runs without the guard, and insert settles a race between
// two callers.
OsciResult OsciChannelPool::addChan(const std::string& source, std::shared_ptr<IOsciChannelCfg> cfg) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  const std::string entityName = entityText(info);
  {
    Guard lock(m_mutex);
    auto it = m_chanPool.find(source);
    if (it != m_chanPool.end()) {
      it->second->incInstCnt();
      return OSCI_OK;
    }
  }
  if (!cfg) return ERR_OSCI_NULLPTR;
  auto channel = std::make_shared<OsciChannel>(cfg);
  const std::string address = cfg->getChanRTDevPath();
  // Counted before the channel is filed, so a delChan that follows at once finds this user.
  channel->incInstCnt();
  const ChannelTypeEnum type = cfg->getChanType();
  auto channelDiag = [&](uint32_t detail) {
    OSCI_DIAG(0x100F0006, detail, entityName, "Channel name is %s, Channel source is %s ", cfg->getChanName().c_str(),
              cfg->getChanSource().c_str());
  };
  if (type == CHANNEL_NRT) {
    const OsciResult result = addNRTChan(source, channel);
    if (result != OSCI_OK) channelDiag(0x0C310724);
    return result;
  }
  if (type != CHANNEL_RT) {
    channelDiag(0x0C310705);
    return ERR_CHANNEL_TYPE_INVALID;
  }
  // addDev counts its caller as the device's first consumer, so the count is raised here just for
  // a device that already exists.
  if (m_rtDeviceMng->isExistedDev(address)) {
    m_rtDeviceMng->incDevConsCnt(address);
  } else {
    const OsciResult opened = m_rtDeviceMng->addDev(address);
    // The time-out keeps its own result code, since a retry may succeed; other open failures are
    // merged into ERR_CHANNEL_RT_OPEN_FAILED.
    if (opened == ERR_RTMEM_MAP_TIMEOUT) {
      OSCI_DIAG(0x100F0006, 0x0C310720, entityName,
                "Channel source is %s, getRtMemoryMap time out for datalayer access restrictions, please try to start "
                "the instance again!",
                address.c_str());
      return ERR_RTMEM_MAP_TIMEOUT;
    }
    if (opened != OSCI_OK) {
      channelDiag(0x0C310720);
      return ERR_CHANNEL_RT_OPEN_FAILED;
    }
  }
  const OsciResult result = addRTChan(source, channel);
  if (result != OSCI_OK) {
    channelDiag(0x0C310722);
    // Gives back the consumer counted above. The device itself stays open in the manager, so a
    // later attempt skips the opening.
    m_rtDeviceMng->decDevConsCnt(address);
  }
  return result;
}

// Reads the node once, which proves that it is readable and yields the size and type of its value.
// The same client is then kept by the channel for the subscription.
OsciResult OsciChannelPool::addNRTChan(const std::string& source, std::shared_ptr<OsciChannel> channel) {
  const auto info = this->entity();
  if (!info) return ERR_OSCI_NULLPTR;
  const std::string entity = entityText(info);
  const std::shared_ptr<IOsciChannelCfg> cfg = channel->getChanCfg();
  if (!cfg) return ERR_OSCI_NULLPTR;
  comm::datalayer::IDataLayerFactory2* factory = nullptr;
  {
    Guard lock(m_mutex);
    factory = m_dataLayer;
  }
  if (factory == nullptr) return ERR_NODE_READ_FAILED;
  // A start runs on the thread of the oscilloscope's own node provider: a
  // read of one of its own nodes would wait there for the read's time-out,
  // every other request of the oscilloscope with it, and then fail. Such a
  // source is answered at once as the unreadable node it is.
  if (isOwnNode(source)) {
    OSCI_DIAG(0x100F0006, 0x0C310724, entity, "Channel name is %s, Channel source is %s ", cfg->getChanName().c_str(),
              cfg->getChanSource().c_str());
    return ERR_NODE_READ_FAILED;
  }
  comm::datalayer::IClient* client = factory->createClient2("ipc://");
  if (client == nullptr) return ERR_NODE_READ_FAILED;
  Variant value;
  if (static_cast<int32_t>(client->readSync(source, &value, "")) < 0) {
    // Until setNRTchanInfo takes the client over, it belongs to this method and has to be deleted
    // on failure.
    delete client;
    OSCI_DIAG(0x100F0006, 0x0C310724, entity, "Channel name is %s, Channel source is %s ", cfg->getChanName().c_str(),
              cfg->getChanSource().c_str());
    return ERR_NODE_READ_FAILED;
  }
  channel->setNRTchanInfo(client, variantSize(value), value.getType());
  // The ring has to exist before insert makes the channel reachable, because the subscription
  // callback drops notifications while there is none.
  channel->createRingBuffer();
  return insert(source, channel, false);
}

// Finds the variable by its exact name in the memory map and checks it before the channel is
// filed. The device must already be known to the manager. The tick relies on these checks and does
// not repeat the bounds test for each sample.
OsciResult OsciChannelPool::addRTChan(const std::string& source, std::shared_ptr<OsciChannel> channel) {
  const std::shared_ptr<IOsciChannelCfg> cfg = channel->getChanCfg();
  if (!cfg) return ERR_OSCI_NULLPTR;
  const std::string name = cfg->getChanRealName();
  const std::string address = cfg->getChanRTDevPath();
  const auto info = this->entity();
  if (!info) return ERR_OSCI_NULLPTR;
  const std::string entity = entityText(info);
  auto refuse = [&] {
    OSCI_DIAG(0x100F0006, 0x0C310722, entity, "Channel name is %s, Channel source is %s ", cfg->getChanName().c_str(),
              cfg->getChanSource().c_str());
    return ERR_CHANNEL_RT_VARIABLE;
  };
  const comm::datalayer::MemoryMap* memMap = nullptr;
  if (m_rtDeviceMng->getRTDevMemMap(address, memMap) != OSCI_OK || memMap == nullptr || memMap->variables() == nullptr)
    return refuse();
  const comm::datalayer::Variable* found = nullptr;
  for (const auto* variable : *memMap->variables()) {
    if (variable == nullptr || variable->name() == nullptr) continue;
    OSCI_TRACE_MSG("variables name: %s ", variable->name()->c_str());
    if (variable->name()->str() == name) {
      found = variable;
      break;
    }
  }
  if (found == nullptr) return refuse();
  const std::string type = found->type() != nullptr ? found->type()->str() : std::string();
  // Refused at entry rather than sampled wrongly: a type without a copy
  // rule, a type text the channel cannot hold, more bits than the rule's
  // type holds, or bits beyond the memory.
  auto rule = copyRTdataMap.find(type);
  if (type.size() >= OSCI_TYPE_FIELD_SIZE || rule == copyRTdataMap.end()) return refuse();
  if (found->bitsize() > ruleWidth(rule->second)) return refuse();
  // The memory's size from its user side; one that cannot tell its size
  // holds no bits that could be checked.
  std::shared_ptr<comm::datalayer::IMemoryUser> memInput;
  // Stays 0 when the size cannot be learned, and then a variable with any bits fails the range
  // test below.
  uint64_t sizeBytes = 0;
  if (m_rtDeviceMng->getRTDevMemInput(address, memInput) != OSCI_OK || !memInput ||
      static_cast<int32_t>(memInput->getSize(sizeBytes)) < 0)
    sizeBytes = 0;
  // Added in 64 bits, so a large offset cannot wrap past the check. An offset of 16 with 32 bits
  // ends at bit 48 and needs a memory of at least 6 bytes.
  const uint64_t endBit = static_cast<uint64_t>(found->bitoffset()) + found->bitsize();
  if (endBit > sizeBytes * 8) return refuse();
  channel->setRTchanInfo(found->bitsize(), found->bitoffset(), type);
  channel->createRingBuffer();
  return insert(source, channel, true);
}

// Takes one user off and tears the channel down with the last one. The local shared_ptr keeps the
// channel alive after it has left the map.
OsciResult OsciChannelPool::delChan(const std::string& source) {
  if (!entity()) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciChannel> channel;
  bool last = false;
  {
    // Counted and erased under the guard, so an addChan of the same source
    // never counts a user of a channel that is leaving.
    Guard lock(m_mutex);
    auto it = m_chanPool.find(source);
    if (it != m_chanPool.end()) {
      channel = it->second;
      last = channel->decInstCnt() == 0;
      if (last) m_chanPool.erase(it);
    }
  }
  if (!channel) {
    OSCI_TRACE_ERR("Error with m_chanPool ERR_CHANNEL_NOT_EXIST!");
    return ERR_CHANNEL_NOT_EXIST;
  }
  if (!last) return OSCI_OK;
  // The tick leaves the entry before anything of it goes.
  publishTickList();
  // A channel without configuration is handled as real-time, but it has no address by which a
  // device consumer could be taken off.
  auto cfg = channel->getChanCfg();
  const ChannelTypeEnum type = cfg ? cfg->getChanType() : CHANNEL_RT;
  if (type == CHANNEL_NRT) {
    channel->delNRTchanInfo();
  } else if (cfg) {
    m_rtDeviceMng->decDevConsCnt(cfg->getChanRTDevPath());
  }
  // The ring goes last, after the tick has left the entry and the client has ended, so neither of
  // them still writes to it.
  channel->deleteRingBuffer();
  OSCI_TRACE_MSG("return with: %d", 0);
  return OSCI_OK;
}

// Leaves out untouched when the source is not in the pool.
OsciResult OsciChannelPool::getChannel(const std::string& source, std::shared_ptr<IOsciChannel>& out) {
  Guard lock(m_mutex);
  auto it = m_chanPool.find(source);
  if (it == m_chanPool.end()) return ERR_CHANNEL_NOT_EXIST;
  out = it->second;
  return OSCI_OK;
}

bool OsciChannelPool::isExistedChan(const std::string& source) {
  Guard lock(m_mutex);
  return m_chanPool.count(source) > 0;
}

// The swap empties the pool in one step, and the new tick list is published before clients and
// rings go, as in delChan.
void OsciChannelPool::clearChanPool() {
  std::unordered_map<std::string, std::shared_ptr<IOsciChannel>> channels;
  {
    Guard lock(m_mutex);
    channels.swap(m_chanPool);
  }
  publishTickList();
  for (auto& [source, channel] : channels) {
    auto cfg = channel->getChanCfg();
    // Ends the client (and with it the subscription) before the channel.
    if (cfg && cfg->getChanType() == CHANNEL_NRT) channel->delNRTchanInfo();
    channel->deleteRingBuffer();
  }
}

// Appends to out the held values newer than lastTime, oldest first, by a binary search over the
// ring's time stamps, which must therefore rise. lastTime 0 is refused. With fallback set, a
// lastTime beyond the newest stamp may still yield the newest value.
OsciResult OsciChannelPool::readDataFromchanRingbuffer(const std::string& source, std::vector<OsciRecValue>& out,
                                                       uint64_t lastTime, bool fallback) {
  if (lastTime == 0) return ERR_CHANNEL_LAST_TIME_ZERO;
  std::shared_ptr<IOsciChannel> channel;
  if (getChannel(source, channel) != OSCI_OK) return ERR_CHANNEL_NOT_EXIST;
  std::shared_ptr<OsciRingBuffer> ring = channel->getRingBuffer();
  if (!ring) return ERR_NOT_RECORDED;
  // Positions are push numbers, stable while the writer goes on: a value
  // overwritten meanwhile reads as older than every held one.
  const uint64_t pushed = ring->pushCount();
  if (pushed == 0) return ERR_NOT_RECORDED;
  const uint64_t oldest = OsciRingBuffer::oldestOf(pushed);
  // Number of values held, both ends included: pushes 3 to 10 give 8, at positions 0 to 7.
  const int64_t n = static_cast<int64_t>(pushed - oldest + 1);
  auto time = [&](int64_t position) -> uint64_t {
    uint64_t number = oldest + static_cast<uint64_t>(position);
    // The search asks for mid + 1, which lies one past the end when mid is the last position; it
    // is then answered with the newest stamp.
    if (number > pushed) number = pushed;
    uint64_t stamp = 0;
    return ring->timeAt(number, stamp) ? stamp : 0;
  };
  // The caller already has the newest value, so this is a success with nothing appended.
  if (time(n - 1) == lastTime) return OSCI_OK;
  int64_t start = -1;
  int64_t lo = 0;
  int64_t hi = n - 1;
  while (hi >= lo) {
    const int64_t mid = lo + (hi - lo) / 2;
    // With stamps 10, 20, 30 and lastTime 20, mid is 1: 20 is not below stamp 20 but is below
    // stamp 30, so reading starts at position 2.
    if (lastTime >= time(mid)) {
      if (lastTime < time(mid + 1)) {
        start = mid + 1;
        break;
      }
      lo = mid + 1;
    } else {
      // Covers a lastTime at or before the first stamp of the range: with 10, 20, 30 and lastTime
      // 5, everything from position 0 is read.
      if (lastTime <= time(lo)) {
        start = lo;
        break;
      }
      hi = mid - 1;
    }
  }
  // Reached when lastTime is later than the newest stamp found, for example 40 against 10, 20, 30:
  // lo runs past hi without a hit.
  if (start < 0) {
    if (!fallback) return ERR_NOT_RECORDED;
    // The newest value is accepted if it lags lastTime by no more than 100000 units of the stamp.
    // The first comparison keeps the unsigned subtraction from wrapping.
    if (lastTime > 100000 && time(n - 1) < lastTime - 100000) return ERR_NOT_RECORDED;
    start = n - 1;
  }
  // The search can stop on the very value the caller has: lastTime 10 against 10, 20, 30 gives
  // position 0, so one step on avoids returning it twice.
  if (start < n && time(start) == lastTime) ++start;
  uint64_t number = oldest + static_cast<uint64_t>(start);
  // Bounded: a writer never outruns a copy of one ring's length.
  for (size_t copied = 0; copied <= OsciRingBuffer::capacity; ++copied) {
    // The push count is read anew on each pass, so values that arrive during the copy are included
    // as far as the loop's bound allows.
    if (number > ring->pushCount()) break;
    OsciRecValue value;
    if (ring->readAt(number, value)) {
      out.push_back(std::move(value));
      ++number;
    } else {
      // Overwritten while we read: lost for good; go on with the oldest held.
      const uint64_t claimed = ring->claimedCount();
      // The writer may already have claimed a slot it has not finished, so the oldest held value
      // is derived from the claimed count. With capacity + 4 claimed, push 5 is the first still
      // held; below capacity it is push 1.
      const uint64_t firstHeld = claimed >= OsciRingBuffer::capacity ? claimed - OsciRingBuffer::capacity + 1 : 1;
      // Moves on by at least one, so an unreadable slot cannot hold the loop at the same number.
      number = std::max(number + 1, firstHeld);
    }
  }
  return OSCI_OK;
}

// The tick: opens access to the memories, stamps the time, samples each running real-time channel
// and closes access. One tick at a time has to run, since two overlapping ones would make the
// epoch even while both are inside. An error from beginRTDevAccess does not stop the tick; the
// result returned is that of endRTDevAccess.
OsciResult OsciChannelPool::writeRTdataTochanRingbuffer() {
  m_tickEpoch.fetch_add(1);
  m_rtDeviceMng->beginRTDevAccess();
  // Taken after access has begun and before the first copy; an injected clock takes precedence
  // over the system time.
  if (m_tickClock)
    m_tickTime.setTimeVal(m_tickClock());
  else
    m_tickTime.getFileTimespecVal();
  if (const TickList* list = m_tickList.load()) {
    for (const TickEntry& entry : *list) {
      const std::shared_ptr<IOsciChannel>& channel = entry.channel;
      if (!channel) continue;
      const std::shared_ptr<IOsciChannelCfg> cfg = channel->getChanCfg();
      // A non-real-time channel is sampled by its subscription, even where
      // its node address is also an opened memory.
      if (!cfg || !entry.realTime || !channel->getRunState()) continue;
      uint8_t* data = nullptr;
      // Runs on the thread that called beginRTDevAccess, so this lookup takes no guard. A device
      // that is not in this tick's list is skipped without a diagnosis.
      if (m_rtDeviceMng->getRTDevDataPtr(entry.address, data) != OSCI_OK) continue;
      // The access to this memory failed in this tick: nothing to read.
      if (data == nullptr) {
        noteFailedAccess(entry.address);
        continue;
      }
      auto rule = copyRTdataMap.find(entry.type);
      if (rule == copyRTdataMap.end()) continue;
      (this->*(rule->second))(data, channel);
    }
  }
  const OsciResult result = m_rtDeviceMng->endRTDevAccess();
  // Comes after the last use of the list, because from here on publishTickList may delete it.
  m_tickEpoch.fetch_add(1);
  return result;
}

// Runs inside the tick, so it takes no lock and allocates nothing. The first failed address fills
// the slot, and further ones are dropped until sendRTdiagnosis has emptied it. An address too long
// for the field is cut and still terminated.
void OsciChannelPool::noteFailedAccess(const std::string& address) {
  if (m_rtAccessFailed.load(std::memory_order_acquire) != ACCESS_FAILED_FREE) return;
  const size_t length = std::min(address.size(), FAILED_ADDRESS_SIZE - 1);
  std::memcpy(m_rtAccessFailedAddress, address.data(), length);
  m_rtAccessFailedAddress[length] = '\0';
  // The release store comes after the text is complete and pairs with the acquire in
  // sendRTdiagnosis, so the reader sees the whole address.
  m_rtAccessFailed.store(ACCESS_FAILED_KEPT, std::memory_order_release);
}

// A stored access failure with the same text is not made pending again, so a memory that fails in
// each tick is reported once until clearRTdiagnosis runs or another text replaces it.
void OsciChannelPool::setRTdiagnosis(uint32_t mainCode, uint32_t detailCode, const std::string& text) {
  Guard lock(m_diagMutex);
  if (m_rtDiagnosis.getMainCode() == 0x100F0006 && m_rtDiagnosis.getDetailCode() == 0x0C310729 &&
      m_rtDiagnosis.getDynamicDesc() == text)
    return;
  m_rtDiagnosis.setMainCode(mainCode);
  m_rtDiagnosis.setDetailCode(detailCode);
  m_rtDiagnosis.setDynamicDesc(text);
  m_rtDiagPending = true;
}

// Moves a failure noted by the tick into the stored diagnosis, then sends whatever is pending.
// Text and codes are copied out under m_diagMutex, and the sending itself runs without it.
void OsciChannelPool::sendRTdiagnosis() {
  uint8_t kept = ACCESS_FAILED_KEPT;
  // The reading state reserves the slot while the address is copied; a tick that fails in this
  // moment finds it not free and leaves the text alone.
  if (m_rtAccessFailed.compare_exchange_strong(kept, ACCESS_FAILED_READING, std::memory_order_acquire)) {
    const std::string address(m_rtAccessFailedAddress);
    m_rtAccessFailed.store(ACCESS_FAILED_FREE, std::memory_order_release);
    setRTdiagnosis(0x100F0006, 0x0C310729,
                   "Real-time memory " + address + " could not be accessed; its channels were not sampled");
  }
  uint32_t mainCode = 0;
  uint32_t detailCode = 0;
  std::string text;
  {
    Guard lock(m_diagMutex);
    if (!m_rtDiagPending) return;
    m_rtDiagPending = false;
    mainCode = m_rtDiagnosis.getMainCode();
    detailCode = m_rtDiagnosis.getDetailCode();
    text = m_rtDiagnosis.getDynamicDesc();
  }
  // The text goes in as an argument of "%s", so a percent sign in an address is not taken as a
  // format.
  OSCI_DIAG(mainCode, detailCode, OSCI_ENTITY, "%s", text.c_str());
}

// Main code 0 marks the empty state. A diagnosis still waiting to be sent is dropped, and the same
// failure can be reported anew afterwards.
void OsciChannelPool::clearRTdiagnosis() {
  Guard lock(m_diagMutex);
  if (m_rtDiagnosis.getMainCode() == 0) return;
  m_rtDiagPending = false;
  m_rtDiagnosis.setMainCode(0);
  m_rtDiagnosis.setDetailCode(0);
  m_rtDiagnosis.setDynamicDesc(std::string());
}

}  // namespace comm::osci
