/*
 * Gives the PLC access to the data layer through one shared client, as blocking reads of single
 * nodes and as a stored copy of the network interfaces kept current by a subscription.
 * setDataLayerFactory has to supply the client first; until then the node reads only trace an
 * error. Three locks divide the state: m_clientMutex guards the client pointer, m_textMutex the
 * cached texts and m_lock the stored interfaces. Where two are needed, m_clientMutex is taken
 * before m_textMutex. Buffers from the data layer are verified before their fields are read.
 */
#include "plc/system/datalayer_client.h"

#include <atomic>
#include <cstring>

#include "comm/datalayer/dl_result.h"
#include "network_interfaces_generated.h"
#include "notify_info_generated.h"
#include "plc/system/plc_system_c.h"
#include "plc/system/rt_trace.h"
#include "sub_properties_generated.h"

namespace plc::system {

using comm::datalayer::DlResult;
using comm::datalayer::NotifyItem;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

const char* resultName(DlResult result) { return result.toString(); }

// A table whose only field (field 0) is one byte wide.
struct OneByteTable : flatbuffers::Table {
  bool Verify(flatbuffers::Verifier& verifier) const {
    // Field i of a FlatBuffers table has its vtable entry at 4 + 2 * i, so 4 is field 0.
    if (!VerifyTableStart(verifier) || !VerifyField<uint8_t>(verifier, 4, 1)) return false;
    const auto vtableSize = flatbuffers::ReadScalar<flatbuffers::voffset_t>(GetVTable());
    // A vtable is 4 bytes of header plus 2 per field, so 6 admits field 0 and nothing more. A
    // table with a second field has at least 8 and is refused.
    return vtableSize <= 6 && verifier.EndTable();
  }
};

// Wrong type and zero size are ruled out first, so the verifier runs only on a non-empty
// FlatBuffers value. The interface getters use this check too, which makes them fail cleanly while
// nothing usable is stored.
bool verifyInterfaces(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS || value.getSize() == 0) return false;
  return value.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
           return verifier.VerifyBuffer<networkmanager::Interfaces>(nullptr);
         }) == comm::datalayer::DL_OK;
}

}  // namespace

std::atomic<DatalayerClient*> DatalayerClient::m_instance{nullptr};

// Lives as a local static of getInstance and deletes the singleton at static destruction. The
// exchange clears the pointer before the object goes.
struct DatalayerClient::DatalayerClientGuard {
  ~DatalayerClientGuard() { delete m_instance.exchange(nullptr); }
};

DatalayerClient* DatalayerClient::getInstance() {
  static DatalayerClientGuard guard;
  DatalayerClient* instance = m_instance.load();
  if (instance != nullptr) return instance;
  // Callers on other threads may come at the same moment: one object wins.
  auto* made = new DatalayerClient();
  // On failure compare_exchange_strong writes the winner's pointer into instance, so the losing
  // thread deletes its own object and returns the shared one.
  if (m_instance.compare_exchange_strong(instance, made)) return made;
  delete made;
  return instance;
}

DatalayerClient::~DatalayerClient() = default;

void DatalayerClient::setDataLayerFactory(comm::datalayer::IDataLayerFactory3* factory) {
  // Exclusive, while the reads hold the same mutex shared for the whole of their synchronous call.
  // A change of client therefore waits until running reads have finished.
  std::unique_lock<std::shared_mutex> lock(m_clientMutex);
  m_factory = factory;
  if (factory != nullptr) {
    m_client = factory->createClient3("intern");
    // The result is not passed on: when the subscription fails, the client stays in place and the
    // single reads still work.
    createSubscriptionLocked();
  } else {
    // Has to come before the client is dropped, since unsubscribing goes through m_client.
    removeSubscriptionLocked();
    m_client = nullptr;
  }
}

DlResult DatalayerClient::createSubscriptionNetworkInterfaces() {
  // Shared is enough because the client pointer is only read here.
  std::shared_lock<std::shared_mutex> lock(m_clientMutex);
  return createSubscriptionLocked();
}

DlResult DatalayerClient::removeSubscriptionNetworkInterfaces() {
  std::shared_lock<std::shared_mutex> lock(m_clientMutex);
  return removeSubscriptionLocked();
}

// The caller must hold m_clientMutex, shared or exclusive. It is not locked here because
// std::shared_mutex must not be locked again by the thread that owns it.
DlResult DatalayerClient::createSubscriptionLocked() {
  if (m_client == nullptr) {
    PLC_TRACE_ERROR("No datalayer client available");
    return comm::datalayer::DL_RESOURCE_UNAVAILABLE;
  }
  flatbuffers::FlatBufferBuilder builder;
  // The string has to be written before the properties table is started; FlatBuffers does not
  // allow one object to be built inside another.
  const auto id = builder.CreateString(SUBSCRIPTION_ID);
  comm::datalayer::SubscriptionPropertiesBuilder properties(builder);
  properties.add_id(id);
  builder.Finish(properties.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  DlResult result = m_client->createSubscriptionSync(value, callbackSubscriptionNetworkInterfaces(), "");
  // Negative results are failures; zero and positive ones count as success throughout this class.
  if (static_cast<int32_t>(result) < 0) {
    PLC_TRACE_ERROR("Failed to create subscription: result = '%s'", resultName(result));
    return result;
  }
  // The node is attached by the subscription's id, so the subscription has to exist by now.
  result = m_client->subscribeSync(SUBSCRIPTION_ID, NETWORK_INTERFACES_ADDRESS);
  if (static_cast<int32_t>(result) < 0)
    PLC_TRACE_ERROR("Failed to subscribe node '%s', result = '%s'", NETWORK_INTERFACES_ADDRESS, resultName(result));
  else
    PLC_TRACE_MESSAGE("Subscription created");
  return result;
}

DlResult DatalayerClient::removeSubscriptionLocked() {
  if (m_client == nullptr) {
    PLC_TRACE_ERROR("No datalayer client available");
    return comm::datalayer::DL_RESOURCE_UNAVAILABLE;
  }
  const DlResult result = m_client->unsubscribeSync(SUBSCRIPTION_ID);
  if (static_cast<int32_t>(result) < 0)
    PLC_TRACE_ERROR("Failed to remove subscription node, result = '%s'", resultName(result));
  else
    PLC_TRACE_MESSAGE("Subscription removed");
  return result;
}

comm::datalayer::IClient::NotifyCallback DatalayerClient::callbackSubscriptionNetworkInterfaces() {
  // Captures the bare this pointer, so the object has to outlive every call of the callback.
  return [this](DlResult result, const std::vector<NotifyItem>& items) { onNotify(result, items); };
}

// Takes m_lock but never m_clientMutex. The subscription calls run with m_clientMutex held, so a
// notification arriving during them does not wait for that mutex. An unsuitable item is skipped
// and the rest are still handled; of several valid ones the last is kept.
void DatalayerClient::onNotify(DlResult result, const std::vector<NotifyItem>& items) {
  if (static_cast<int32_t>(result) < 0) {
    PLC_TRACE_ERROR("Unexpected status '%s'", resultName(result));
    return;
  }
  for (const NotifyItem& item : items) {
    if (item.info.getType() != VariantType::FLATBUFFERS) continue;
    // GetRoot checks nothing itself, so the buffer must pass the verifier before node() or
    // notifyType() is read.
    if (item.info.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
          return verifier.VerifyBuffer<comm::datalayer::NotifyInfo>(nullptr);
        }) != comm::datalayer::DL_OK)
      continue;
    const auto* info = flatbuffers::GetRoot<comm::datalayer::NotifyInfo>(item.info.getData());
    if (info->node() == nullptr || info->node()->str() != NETWORK_INTERFACES_ADDRESS) continue;
    // Other kinds of notification leave the stored interfaces as they are.
    if (info->notifyType() != comm::datalayer::NotifyType_Data) continue;
    // Checked before storing, so a damaged update does not replace the last good value.
    if (!verifyInterfaces(item.data)) {
      PLC_TRACE_ERROR("Verify of flatbuffer failed");
      continue;
    }
    std::lock_guard<comm::datalayer::InheritRecursiveMutex> lock(m_lock);
    m_networkInterfaces = item.data;
  }
}

// Returns the cached text, or reads the node once and fills the cache. An empty cache means "not
// read yet", so a node that delivers an empty string is read again on each call. m_textMutex is
// not held during the read, so two first callers may both read, and the later one's text stays.
// After a failure out becomes whatever the cache holds, normally the empty string. The message is
// a format string with exactly one %s.
void DatalayerClient::readCached(const char* address, std::string& cache, const char* message, std::string& out) {
  {
    std::lock_guard<std::mutex> lock(m_textMutex);
    if (!cache.empty()) {
      out = cache;
      return;
    }
  }
  {
    std::shared_lock<std::shared_mutex> lock(m_clientMutex);
    if (m_client == nullptr) {
      PLC_TRACE_ERROR("No datalayer client available");
    } else {
      Variant value;
      const DlResult result = m_client->readSync(address, &value, "");
      if (static_cast<int32_t>(result) < 0) {
        PLC_TRACE_ERROR("Failed to read '%s' result = %s", address, resultName(result));
      } else if (value.getType() == VariantType::STRING && value.getString() != nullptr) {
        // Taken inside m_clientMutex. The block above released m_textMutex before that, so the two
        // are not locked in the opposite order.
        std::lock_guard<std::mutex> texts(m_textMutex);
        cache = value.getString();
        PLC_TRACE_MESSAGE(message, cache.c_str());
      } else {
        PLC_TRACE_ERROR("Invalid type of '%s'", address);
      }
    }
  }
  std::lock_guard<std::mutex> lock(m_textMutex);
  out = cache;
}

void DatalayerClient::getSerialNumber(std::string& serialNumber) {
  readCached(SERIAL_NUMBER_ADDRESS, m_serialNumber, "Serial number = %s", serialNumber);
}

void DatalayerClient::getSystemTypePlateType(std::string& typePlateType) {
  readCached(TYPE_PLATE_ADDRESS, m_typePlateType, "Type plate type = %s", typePlateType);
}

// Unlike readCached this reads the node on each call, so a changed version is noticed. If the read
// fails, the last version read successfully is returned; without a client the caller's string is
// left untouched.
void DatalayerClient::getAppPlcVersion(std::string& version) {
  std::shared_lock<std::shared_mutex> lock(m_clientMutex);
  if (m_client == nullptr) {
    PLC_TRACE_ERROR("No datalayer client available");
    return;
  }
  Variant value;
  const DlResult result = m_client->readSync(APP_PLC_VERSION_ADDRESS, &value, "");
  if (static_cast<int32_t>(result) < 0) {
    PLC_TRACE_ERROR("Failed to read '%s' result = %s", APP_PLC_VERSION_ADDRESS, resultName(result));
  } else if (value.getType() == VariantType::STRING && value.getString() != nullptr) {
    std::lock_guard<std::mutex> texts(m_textMutex);
    m_appPlcVersion = value.getString();
    PLC_TRACE_MESSAGE("Version of app.plc = '%s'", m_appPlcVersion.c_str());
  } else {
    PLC_TRACE_ERROR("Invalid type of '%s'", APP_PLC_VERSION_ADDRESS);
  }
  // The lock taken in the success branch ended with that branch, so the mutex is not locked twice
  // by this thread.
  std::lock_guard<std::mutex> texts(m_textMutex);
  version = m_appPlcVersion;
}

void DatalayerClient::getCelixStateOfPlcNodes(std::string& state) {
  // Cleared first, so an empty state stands for every failure.
  state.clear();
  std::shared_lock<std::shared_mutex> lock(m_clientMutex);
  if (m_client == nullptr) {
    PLC_TRACE_ERROR("No datalayer client available");
    return;
  }
  Variant value;
  const DlResult result = m_client->readSync(PLC_NODES_STATE_ADDRESS, &value, "");
  // Returns without a trace, unlike the other reads.
  if (static_cast<int32_t>(result) < 0) return;
  if (value.getType() == VariantType::STRING && value.getString() != nullptr)
    state = value.getString();
  else
    PLC_TRACE_ERROR("Invalid type of '%s'", PLC_NODES_STATE_ADDRESS);
}

// Delivers false for each failure, so false can mean either a non-zero field or an unreadable
// node.
void DatalayerClient::getSchedulerConfigurationMode(bool& mode) {
  mode = false;
  std::shared_lock<std::shared_mutex> lock(m_clientMutex);
  if (m_client == nullptr) {
    PLC_TRACE_ERROR("No datalayer client available");
    return;
  }
  Variant value;
  const DlResult result = m_client->readSync(SCHEDULER_PROGRAM_CONFIGURATION_ADDRESS, &value, "");
  if (static_cast<int32_t>(result) < 0) {
    PLC_TRACE_ERROR("Failed to read datalayer node '%s' (%s)", SCHEDULER_PROGRAM_CONFIGURATION_ADDRESS,
                    resultName(result));
    return;
  }
  bool verified = false;
  if (value.getType() == VariantType::FLATBUFFERS && value.getSize() != 0)
    verified = value.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
                 return verifier.VerifyBuffer<OneByteTable>(nullptr);
               }) == comm::datalayer::DL_OK;
  if (!verified) {
    PLC_TRACE_ERROR("Verify of flatbuffer failed");
    return;
  }
  // The default 0 applies when the field is absent from the table. An absent field and a stored 0
  // thus both give true, while a stored 1 gives false.
  const uint8_t field = flatbuffers::GetRoot<OneByteTable>(value.getData())->GetField<uint8_t>(4, 0);
  mode = field == 0;
}

void DatalayerClient::getNetworkInterfaceNames(std::vector<std::string>& names) {
  names.clear();
  // Held to the end because list and its strings point into the buffer of m_networkInterfaces,
  // which onNotify may replace.
  std::lock_guard<comm::datalayer::InheritRecursiveMutex> lock(m_lock);
  if (!verifyInterfaces(m_networkInterfaces)) {
    PLC_TRACE_ERROR("Verify of flatbuffer failed");
    return;
  }
  const auto* list = flatbuffers::GetRoot<networkmanager::Interfaces>(m_networkInterfaces.getData())->interfaces();
  if (list == nullptr) return;
  // An interface without a name adds an empty string, so positions in names match positions in the
  // list.
  for (const auto* interface : *list)
    names.push_back(interface != nullptr && interface->name() != nullptr ? interface->name()->str() : std::string());
}

// Looks for the first entry whose address text equals ip. The comparison is textual, so two
// spellings of the same IPv6 address do not match. With no match kind stays empty, as it does when
// the entry has no kind.
void DatalayerClient::getKindOfIpAddress(const std::string& ip, std::string& kind) {
  kind.clear();
  std::lock_guard<comm::datalayer::InheritRecursiveMutex> lock(m_lock);
  if (!verifyInterfaces(m_networkInterfaces)) {
    PLC_TRACE_ERROR("Verify of flatbuffer failed");
    return;
  }
  const auto* list = flatbuffers::GetRoot<networkmanager::Interfaces>(m_networkInterfaces.getData())->interfaces();
  if (list == nullptr) return;
  for (const auto* interface : *list) {
    if (interface == nullptr || interface->addresses() == nullptr) continue;
    for (const auto* address : *interface->addresses()) {
      if (address == nullptr) continue;
      const std::string text = address->address() != nullptr ? address->address()->str() : std::string();
      // Cuts off the prefix length: an entry ending in "/24" is compared without it. With no slash
      // find returns npos and substr keeps the whole text.
      if (text.substr(0, text.find('/')) == ip) {
        kind = address->kind() != nullptr ? address->kind()->str() : std::string();
        return;
      }
    }
  }
}

}  // namespace plc::system

// Returns the full length of the serial number, not the number of characters copied. With length 8
// and a serial of 12 characters the buffer gets 7 characters and a zero, and the result is 12. A
// null buffer or a length of 0 only asks for the size.
extern "C" int32_t getSerialNumber(char* buffer, int32_t length) {
  std::string serial;
  plc::system::DatalayerClient::getInstance()->getSerialNumber(serial);
  if (buffer != nullptr && length > 0) {
    std::memset(buffer, 0, static_cast<size_t>(length));
    std::memcpy(buffer, serial.data(), std::min(serial.size(), static_cast<size_t>(length) - 1));
  }
  return static_cast<int32_t>(serial.size());
}
