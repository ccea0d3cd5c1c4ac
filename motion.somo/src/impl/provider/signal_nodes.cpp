/*
 * Publishes the motion object signals as data layer nodes and answers requests on them.
 * ProviderMgr creates the provider, registers a folder node and one wildcard node, adds the access
 * scopes, starts the provider and waits until a client can see the nodes. A read or write then
 * reaches the wildcard node with its full address, from which the signal id is parsed. The id goes
 * to a function taken from the motion system's table, and the outcome returns through the
 * request's callback, failures as a diagnosis flatbuffer.
 */
#include "motion/somo/signal_nodes.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"
#include "motion/somo/debug_trace.h"
#include "scopes_generated.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/somo/rt_signals.h"
#include "motion/somo/signals.h"

namespace motion::somo {

namespace dl = comm::datalayer;
using Callback = dl::IProviderNode::ResponseCallback;

namespace {
constexpr std::uint32_t MAIN = 0x090F2040;
constexpr std::uint32_t DETAIL_INPUT = 0x0C570101;
constexpr std::uint32_t DETAIL_INTERNAL = 0x0C560270;
constexpr std::uint32_t DETAIL_UNSUPPORTED = 0x0C57010B;
constexpr const char* BOOL8 = "types/datalayer/bool8";
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
constexpr const char* CLIENT_CONNECTION = "inproc:///tmp/datalayer/frontend";
constexpr const char* NODE_LIST_ADDRESS = "datalayer/nodes";
constexpr const char* SCOPES_ADDRESS = "scopes/motion";
constexpr std::uint32_t NODE_WAIT_MS = 10000;
constexpr std::uint32_t NODE_CHECK_INTERVAL_MS = 50;

using SetFn = MotionResult (*)(void*, std::uint32_t);
using GetFn = MotionResult (*)(void*, std::uint32_t, bool&);

// Fetches a function pointer from the system table by word index. A null table and an empty word
// both come back as nullptr, so callers have one check to make before the call. Nothing verifies
// that Fn fits the word: index and signature must be kept in step by hand.
template <typename Fn>
Fn entry(const MotionSysIfT* sys, std::size_t word) {
  if (sys == nullptr) return nullptr;
  void* fn = std::atomic_ref<void* const>(sys->words[word]).load(std::memory_order_acquire);
  return reinterpret_cast<Fn>(fn);
}

void unsupported(const Callback& cb) {
  ProviderHelper::sendDlErrorResponse(cb, dl::DL_UNSUPPORTED, MAIN, DETAIL_UNSUPPORTED, "not implemented");
}
}  // namespace

// Formats a printf-style text, packs it with the two codes into a diagnosis flatbuffer and passes
// that to the callback. The variant is a local, so the callback must be done with the pointer when
// it returns. The result is true on every path and says nothing about delivery.
bool ProviderHelper::sendDlErrorResponse(const Callback& callback, dl::DlResult result, std::uint32_t mainCode,
                                         std::uint32_t detailedCode, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::string description = std::string(text) + " ,DLResult: " + result.toString();
  // The suffix counts towards the limit too: a text of 250 characters leaves room for just 5
  // characters of it.
  if (description.size() > 255) description.resize(255);
  flatbuffers::FlatBufferBuilder fbb;
  // The string must be finished before DiagnosisBuilder starts its table, because FlatBuffers does
  // not allow nested construction.
  const auto dyn = fbb.CreateString(description);
  dl::DiagnosisBuilder builder(fbb);
  builder.add_mainDiagnosisCode(mainCode);
  builder.add_detailedDiagnosisCode(detailedCode);
  builder.add_dynamicDescription(dyn);
  fbb.Finish(builder.Finish());
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  callback(result, &value);
  return true;
}

// Turns a node's stored information into a metadata flatbuffer. info.operations is a bit mask: 1
// read, 2 write, 4 create, 8 delete; browsing comes from the browsable argument instead. The
// signal node's mask of 3 thus allows read and write and yields two references, readType and
// writeType, both to the bool8 type.
void ProviderHelper::createMetaData(const std::string& typeAddress, const MetaDataInfo& info,
                                    const Callback& callback, const std::string& unit, bool browsable) {
  flatbuffers::FlatBufferBuilder fbb;
  dl::AllowedOperationsT ops;
  ops.read = (info.operations & 1u) != 0;
  ops.write = (info.operations & 2u) != 0;
  ops.create = (info.operations & 4u) != 0;
  ops.delete_ = (info.operations & 8u) != 0;
  ops.browse = browsable;
  const auto operations = dl::AllowedOperations::Pack(fbb, &ops);
  // The description is mandatory: without one the requester gets DL_INVALID_HANDLE and no value.
  if (info.description.empty()) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  const auto text = fbb.CreateString(info.description);
  const auto url = fbb.CreateString(info.descriptionUrl);
  const flatbuffers::Offset<flatbuffers::String> unitText = unit.empty() ? 0 : fbb.CreateString(unit);
  std::vector<flatbuffers::Offset<dl::Reference>> refs;
  const auto reference = [&](const char* kind) {
    refs.push_back(dl::CreateReference(fbb, fbb.CreateString(kind), fbb.CreateString(typeAddress)));
  };
  if ((info.operations & 1u) != 0) reference("readType");
  if ((info.operations & 2u) != 0) reference("writeType");
  if ((info.operations & 4u) != 0 && !typeAddress.empty()) reference("createType");
  // A node without references still carries the (empty) list.
  const auto references = fbb.CreateVectorOfSortedTables(&refs);
  dl::MetadataBuilder builder(fbb);
  builder.add_nodeClass(info.nodeClass);
  builder.add_operations(operations);
  builder.add_description(text);
  builder.add_descriptionUrl(url);
  builder.add_references(references);
  if (!unit.empty()) builder.add_unit(unitText);
  fbb.Finish(builder.Finish());
  dl::Variant value;
  // Refers to the builder's buffer: valid only during the callback.
  value.setNotOwned(dl::VariantType::FLATBUFFERS, fbb.GetBufferPointer(), fbb.GetSize());
  callback(dl::DL_OK, &value);
}

// Default handlers: an operation that a node class does not override is still answered, with
// DL_UNSUPPORTED and a diagnosis.
void NodeBase::onCreate(const std::string&, const dl::Variant*, const Callback& cb) { unsupported(cb); }
void NodeBase::onRemove(const std::string&, const Callback& cb) { unsupported(cb); }
void NodeBase::onBrowse(const std::string&, const Callback& cb) { unsupported(cb); }
void NodeBase::onRead(const std::string&, const dl::Variant*, const Callback& cb) { unsupported(cb); }
void NodeBase::onWrite(const std::string&, const dl::Variant*, const Callback& cb) { unsupported(cb); }
void NodeBase::onMetadata(const std::string&, const Callback& cb) { unsupported(cb); }
const MotionSysIfT* NodeBase::getMotionSysIF() const { return m_mgr.getMotionSysIF(); }

NodeSignalsFolder::NodeSignalsFolder(ProviderMgr& mgr) : NodeBase(mgr) {
  m_metaDataInfo.description = "Synchronization of Motion Objects signals";
  m_metaDataInfo.nodeClass = dl::NodeClass_Folder;
}

void NodeSignalsFolder::onMetadata(const std::string&, const Callback& cb) {
  ProviderHelper::createMetaData("", m_metaDataInfo, cb, "", true);
}

NodeSignal::NodeSignal(ProviderMgr& mgr) : NodeBase(mgr) {
  m_metaDataInfo.description = "Synchronization of Motion Objects signal";
  m_metaDataInfo.nodeClass = dl::NodeClass_Variable;
  m_metaDataInfo.operations = 3;
}

void NodeSignal::onMetadata(const std::string&, const Callback& cb) {
  ProviderHelper::createMetaData(BOOL8, m_metaDataInfo, cb, "", true);
}

// Parses the decimal number behind the prefix. If "07" is left, value goes from 0 to 7 and id
// becomes 7; "7a", or an address that ends with the prefix, gives DL_INVALID_ADDRESS and leaves id
// at 0. Whether a signal with that number exists is not checked here.
dl::DlResult NodeSignal::getSignalId(const std::string& address, std::uint32_t& id) {
  id = 0;
  if (address.empty() || address.find(signalsNodeUri) == std::string::npos ||
      address.size() <= signalsNodeUri.size()) {
    return dl::DL_INVALID_ADDRESS;
  }
  const std::string rest = address.substr(signalsNodeUri.size());
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return dl::DL_INVALID_ADDRESS;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so value is at most 4294967295 before the next multiplication and
    // the 64-bit sum cannot wrap. 4294967296 is refused at its last digit.
    if (value > 0xFFFFFFFFull) return dl::DL_INVALID_ADDRESS;
  }
  id = static_cast<std::uint32_t>(value);
  return dl::DL_OK;
}

// Returns child names, not full addresses. The list is built on the first browse and then kept,
// which relies on the number of signals staying the same while the process runs.
void NodeSignal::onBrowse(const std::string&, const Callback& cb) {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < rt_data::RtSignals::getInstance().getNrOfSignals(); ++i) {
      char text[16];
      // Pads to at least two digits: 7 becomes "07", 12 stays "12". getSignalId() reads "07" back
      // as 7.
      std::snprintf(text, sizeof(text), "%02u", i);
      out.emplace_back(text);
    }
    return out;
  }();
  dl::Variant value;
  value.setValue(ids);
  cb(dl::DL_OK, &value);
}

// Resolves the address, then the table function, then calls it. Each failure sends its own
// diagnosis and returns at once, so the callback is invoked exactly once on every path.
void NodeSignal::onRead(const std::string& address, const dl::Variant*, const Callback& cb) {
  std::uint32_t id = 0;
  const dl::DlResult r = getSignalId(address, id);
  if (r != dl::DlResult(dl::DL_OK)) {
    ProviderHelper::sendDlErrorResponse(cb, r, MAIN, DETAIL_INPUT, "Can not get signalId: %s", address.c_str());
    return;
  }
  auto get = entry<GetFn>(getMotionSysIF(), 51);
  if (get == nullptr) {
    ProviderHelper::sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, DETAIL_INTERNAL, "%s",
                                        "motionSysIF.getSignal==nullptr");
    return;
  }
  bool isSet = false;
  const MotionResult m = get(nullptr, id, isSet);
  // Negative results are failures. SOMO_INVALID is put down to the request and gets the input
  // code, any other failure the internal one.
  if (static_cast<std::int32_t>(m) < 0) {
    ProviderHelper::sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN,
                                        m == SOMO_INVALID ? DETAIL_INPUT : DETAIL_INTERNAL,
                                        "Can not get signalId: %s", address.c_str());
    return;
  }
  dl::Variant value;
  value.setValue(isSet);
  cb(dl::DL_OK, &value);
}

// Checks the payload before the address, so a write with both wrong reports the payload. Types
// other than BOOL8 are refused, not converted.
void NodeSignal::onWrite(const std::string& address, const dl::Variant* data, const Callback& cb) {
  if (data == nullptr) {
    ProviderHelper::sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, DETAIL_INPUT, "Invalid data");
    return;
  }
  if (data->getType() != dl::VariantType::BOOL8 || data->getData() == nullptr) {
    ProviderHelper::sendDlErrorResponse(cb, dl::DL_TYPE_MISMATCH, MAIN, DETAIL_INPUT,
                                        "no data provided, expected boolean");
    return;
  }
  std::uint32_t id = 0;
  const dl::DlResult r = getSignalId(address, id);
  if (r != dl::DlResult(dl::DL_OK)) {
    ProviderHelper::sendDlErrorResponse(cb, r, MAIN, DETAIL_INPUT, "Can not get signalId: %s", address.c_str());
    return;
  }
  // Read as a byte, so any non-zero value counts as set.
  const bool set = *static_cast<const std::uint8_t*>(data->getData()) != 0;
  auto fn = entry<SetFn>(getMotionSysIF(), set ? 50 : 49);
  if (fn == nullptr) {
    ProviderHelper::sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, DETAIL_INTERNAL, "%s",
                                        set ? "motionSysIF.setSignal==nullptr" : "motionSysIF.resetSignal==nullptr");
    return;
  }
  const MotionResult m = fn(nullptr, id);
  if (static_cast<std::int32_t>(m) < 0) {
    ProviderHelper::sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN,
                                        m == SOMO_INVALID ? DETAIL_INPUT : DETAIL_INTERNAL, "Can not %s signalId: %s",
                                        set ? "set" : "reset", address.c_str());
    return;
  }
  cb(dl::DL_OK, nullptr);
}

// m_nodes owns the nodes, while the provider gets raw pointers to them and therefore has to go
// first. The folder's address is the prefix without its last character. A single NodeSignal behind
// the wildcard serves all signals and tells them apart by the address of each request.
ProviderMgr::ProviderMgr(MotionSysIfT& sysIf, dl::IDataLayerFactory& factory) : m_sysIf(sysIf), m_factory(factory) {
  m_nodes.push_back({signalsNodeUri.substr(0, signalsNodeUri.size() - 1), std::make_unique<NodeSignalsFolder>(*this)});
  m_nodes.push_back({signalsNodeUri + WILDCARD, std::make_unique<NodeSignal>(*this)});
}

ProviderMgr::~ProviderMgr() {
  if (m_provider != nullptr) cleanUp();
}

// Registers nodes and scopes before the start, then polls the node list. A failure after the
// provider was created goes through cleanUp(), which sets m_provider back to nullptr, so run() can
// be called again. Failed scope registration is the exception: it is traced and the start goes on.
bool ProviderMgr::run() {
  if (m_provider != nullptr) {
    SOMO_TRACE_ERR("%s", "Provider is already running!");
    return false;
  }
  m_provider = m_factory.createProvider(PROVIDER_CONNECTION);
  if (m_provider == nullptr) {
    SOMO_TRACE_ERR("%s", "DlFactory does not provide a provider");
    return false;
  }
  for (const NodeEntry& e : m_nodes) {
    const dl::DlResult r = m_provider->registerNode(e.address, e.node.get());
    if (static_cast<int32_t>(r) < 0) {
      SOMO_TRACE_ERR("Failed to register the node address %s with error %s", e.address.c_str(), r.toString());
      cleanUp();
      return false;
    }
  }
  registerScopes();
  if (static_cast<int32_t>(m_provider->start()) < 0) {
    cleanUp();
    return false;
  }
  if (!waitForAllNodes(NODE_WAIT_MS)) {
    cleanUp();
    return false;
  }
  return true;
}

// Deleting the provider ends its registrations and every dispatch to the nodes.
void ProviderMgr::cleanUp() {
  unregisterScopes();
  delete m_provider;
  m_provider = nullptr;
}

namespace {
// A null pattern yields offset 0, which leaves that field out of the scope table.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> patterns(
    flatbuffers::FlatBufferBuilder& b, const char* pattern) {
  if (pattern == nullptr) return 0;
  return b.CreateVectorOfStrings(std::vector<std::string>{pattern});
}
// The last four arguments have the same type, so swapping two of them still compiles but grants a
// different right.
flatbuffers::Offset<dl::Scope> scope(flatbuffers::FlatBufferBuilder& b, const char* id, const char* name,
                                     const char* description, const char* r, const char* rw, const char* x,
                                     const char* rwx) {
  const auto i = b.CreateString(id);
  const auto n = b.CreateString(name);
  const auto d = b.CreateString(description);
  const auto pr = patterns(b, r);
  const auto prw = patterns(b, rw);
  const auto px = patterns(b, x);
  const auto prwx = patterns(b, rwx);
  return dl::CreateScope(b, i, n, d, pr, prw, px, prwx);
}
}  // namespace

void ProviderMgr::registerScopes() {
  if (m_provider == nullptr) {
    SOMO_TRACE_ERR("%s", "Provider not available");
    return;
  }
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<dl::Scope>> list;
  list.push_back(scope(b, "motion.view", "Motion view",
                       "Read access to motion related state and configuration datalayer nodes", "motion/state/**",
                       nullptr, nullptr, nullptr));
  list.push_back(scope(b, "motion.operate", "Motion operate",
                       "Read access to motion related state and configuration datalayer nodes, execute motion "
                       "commands with current configuration",
                       "motion/state/**", "motion/state/functions/somo/signals/*", nullptr, nullptr));
  list.push_back(scope(b, "motion.manage", "Motion manage",
                       "Full access for motion: Read and write access to all motion related datalayer nodes, execute "
                       "motion commands",
                       nullptr, nullptr, nullptr, "motion/**"));
  b.Finish(dl::CreateScopes(b, b.CreateVector(list)));
  dl::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  const dl::DlResult r = m_provider->registerType(SCOPES_ADDRESS, value);
  if (static_cast<int32_t>(r) < 0) {
    SOMO_TRACE_ERR("Creation of scopes at datalayer/security/scopes failed : '%s'", r.toString());
  } else {
    SOMO_TRACE_MSG("%s", "Creation of scopes at datalayer/security/scopes succeeded");
  }
}

void ProviderMgr::unregisterScopes() {
  if (m_provider == nullptr) {
    SOMO_TRACE_ERR("%s", "Provider not available");
    return;
  }
  const dl::DlResult r = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(r) < 0) {
    SOMO_TRACE_ERR("Deletion of scopes failed: '%s'", r.toString());
  } else {
    SOMO_TRACE_MSG("%s", "Deletion of scopes succeeded");
  }
}

// The return value tells whether the list could be read, allFound whether each registered address
// was in it. Addresses are compared as exact strings, so the signal node is looked for with its
// wildcard. A failed read leaves allFound untouched.
bool ProviderMgr::checkForAllNodes(dl::IClient& client, bool& allFound) {
  dl::Variant list;
  if (static_cast<int32_t>(client.readSync(NODE_LIST_ADDRESS, &list, "")) < 0 || list.getType() != dl::VariantType::ARRAY_STRING) {
    return false;
  }
  std::set<std::string> present;
  const char* const* texts = list.getStringTable();
  for (std::size_t i = 0; texts != nullptr && i < list.getCount(); ++i) {
    if (texts[i] != nullptr) present.insert(texts[i]);
  }
  allFound = true;
  for (const NodeEntry& e : m_nodes) allFound = allFound && present.count(e.address) != 0;
  return true;
}

// Polls until the nodes are present, the list cannot be read or the passes run out. 10000 ms gives
// 10000 / 50 = 200 passes, with the reading time on top; less than 50 ms gives none and returns
// false.
bool ProviderMgr::waitForAllNodes(std::uint32_t timeoutMs) {
  std::unique_ptr<dl::IClient> client(m_factory.createClient(CLIENT_CONNECTION));
  if (client == nullptr) return false;
  bool allFound = false;
  for (std::uint32_t n = timeoutMs / NODE_CHECK_INTERVAL_MS; n > 0; --n) {
    if (!checkForAllNodes(*client, allFound) || allFound) break;
    // sleep_for goes on for the remaining time after a signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(NODE_CHECK_INTERVAL_MS));
  }
  return allFound;
}

}  // namespace motion::somo
