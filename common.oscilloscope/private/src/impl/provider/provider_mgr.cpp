/*
 * Owns the node handlers, registers them and their schemas with a data layer provider, and asks
 * the broker whether a requester may read or write an address. Control runs from init, which lets
 * the creators fill the node list, to run, which creates the provider, registers the entries,
 * starts it and waits until the broker lists the nodes. stop drops the provider and the check
 * client but keeps the node list, so run can be called again. For a permission question, the
 * scopes of the request's token are turned into JSON text and sent through the check client.
 */
#include "comm/osci/provider_mgr.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "allowed_operations_generated.h"
#include "check_operations_generated.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_diag.h"
#include "comm/osci/osci_instances_mng.h"
#include "provider/nodes/node_base.h"
#include "token_generated.h"

namespace comm::osci {

namespace dl = comm::datalayer;

namespace {

constexpr const char* CHECK_OPERATIONS = "datalayer/security/check-operations";

// The token text the broker's check takes: the scopes of the record.
std::string scopeText(const dl::Token& token) {
  // Scopes "a" and "b" become {"scope":["a","b"]}. The scope vector is dereferenced unchecked, so
  // the caller must have ruled out a token without one, as requesterScopes does.
  nlohmann::json scopes = nlohmann::json::array();
  for (const auto* scope : *token.scope())
    if (scope != nullptr) scopes.push_back(scope->str());
  return nlohmann::json{{"scope", scopes}}.dump();
}

}  // namespace

ProviderMgr::~ProviderMgr() {
  // A provider left serving by a failed run hands requests to the handlers
  // until it is deleted: it goes before them.
  if (m_osciCmp != nullptr && m_osciCmp->getDataLayer() != nullptr) {
    delete m_dlProvider;
    m_dlProvider = nullptr;
  }
  // The exchange empties the pointer in one step, so that no later load can pick up the client
  // being deleted here.
  delete m_checkClient.exchange(nullptr);
  for (auto& entry : m_nodeEntries) delete entry.node;
  m_nodeEntries.clear();
  m_instMng.reset();
}

// Has to come before run, which refuses to work without a component.
void ProviderMgr::init(IOsciComponent* component, std::shared_ptr<IOsciInstancesMng> instMng) {
  m_osciCmp = component;
  m_instMng = std::move(instMng);
  m_nodeSystemCfgCreator.addNodes(this);
  m_nodeScopesCreator.addNodes(this);
}

// The manager takes over the node and deletes it in its destructor. A null node is accepted here
// but makes run return false.
void ProviderMgr::addNode(const std::string& address, INodeBase* node) { m_nodeEntries.push_back({address, node}); }

// Without a data layer there is nothing to serve, which counts as success. Null nodes are ruled
// out before a provider is created, because the registration loop dereferences each one.
bool ProviderMgr::run() {
  OSCI_TRACE_MSG("osci provider run entrance!");
  if (m_osciCmp == nullptr) return false;
  for (const auto& entry : m_nodeEntries)
    if (entry.node == nullptr) return false;
  auto* factory = m_osciCmp->getDataLayer();
  if (factory == nullptr) return true;
  // A repeated run replaces the provider, while a check client that already exists is kept.
  delete m_dlProvider;
  m_dlProvider = nullptr;
  if (m_checkClient.load() == nullptr) m_checkClient.store(factory->createClient(OSCI_CLIENT_ENDPOINT));
  m_dlProvider = factory->createProvider(OSCI_PROVIDER_ENDPOINT);
  if (m_dlProvider == nullptr) return false;

  OSCI_TRACE_MSG("osci provider run nodeEntry loop:  ");
  bool result = true;
  for (const auto& entry : m_nodeEntries) {
    m_dlProvider->registerNode(entry.address, entry.node);
    const char* bfbs = entry.node->getBfbsName();
    if (bfbs == nullptr) continue;
    OSCI_TRACE_MSG("osci before resigter node address:  %s,   bfbsName:  %s", entry.address.c_str(), bfbs);
    // The call stands left of the && so that the remaining schemas are still registered after one
    // has failed; the failure stays in the result. The return below puts its wait first for the
    // same reason.
    result = registerTypes(bfbs, entry.address) && result;
    if (!result) OSCI_TRACE_ERR("osci after register node failed!");
    OSCI_TRACE_MSG("osci after register node: %d", result ? 1 : 0);
  }
  OSCI_TRACE_MSG("osci provider run before dlnode start:  ");
  m_dlProvider->start();
  OSCI_TRACE_MSG("osci provider run after start:  ");
  // A provider with a missing schema or an unlisted node keeps serving.
  return waitForAllNodes(factory) && result;
}

// Clearing both pointers makes a second stop, or the destructor after a stop, harmless: deleting
// null does nothing.
bool ProviderMgr::stop() {
  if (m_osciCmp == nullptr) return false;
  if (m_osciCmp->getDataLayer() == nullptr) return true;
  delete m_dlProvider;
  m_dlProvider = nullptr;
  delete m_checkClient.exchange(nullptr);
  return true;
}

std::optional<std::string> ProviderMgr::requesterScopes() {
  // The provider hands an empty token record for a request without token;
  // one with a token that names no scopes is refused by the broker before
  // it gets here.
  const dl::Variant* token = m_dlProvider != nullptr ? m_dlProvider->getToken() : nullptr;
  // Failure codes have the top bit set and turn negative in the cast, while success variants such
  // as 1 stay positive. The buffer is verified before GetToken because the accessors follow its
  // offsets without checks.
  if (token == nullptr || token->getType() != dl::VariantType::FLATBUFFERS ||
      static_cast<int32_t>(token->verifyFlatbuffers([](flatbuffers::Verifier& v) { return dl::VerifyTokenBuffer(v); })) < 0)
    return std::nullopt;
  const dl::Token* record = dl::GetToken(token->getData());
  if (record->scope() == nullptr) return std::nullopt;
  return scopeText(*record);
}

bool ProviderMgr::allowedOperations(const std::string& address, const std::string& scopes, bool write) {
  // A question the broker does not answer allows nothing.
  dl::IClient* client = m_checkClient.load();
  if (client == nullptr) return false;
  flatbuffers::FlatBufferBuilder builder(1024);
  // The variant carries the question out and the reply back: readSync gets it filled with the
  // address and scopes, and the checks after the call look at what the broker put there.
  builder.Finish(dl::CreateCheckOperationsDirect(builder, address.c_str(), scopes.c_str()));
  dl::Variant answer;
  answer.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  if (static_cast<int32_t>(client->readSync(CHECK_OPERATIONS, &answer, "")) < 0 || answer.getType() != dl::VariantType::FLATBUFFERS ||
      static_cast<int32_t>(answer.verifyFlatbuffers([](flatbuffers::Verifier& v) { return dl::VerifyAllowedOperationsBuffer(v); })) < 0)
    return false;
  const dl::AllowedOperations* allowed = dl::GetAllowedOperations(answer.getData());
  return write ? allowed->write() : allowed->read();
}

// Takes the scopes from the token the provider holds at the time of the call, whereas mayWrite
// gets them from its caller.
dl::DlResult ProviderMgr::mayRead(const std::string& address) {
  const std::optional<std::string> scopes = requesterScopes();
  if (!scopes) return dl::DL_OK;
  return allowedOperations(address, *scopes, false) ? dl::DL_OK : dl::DL_SEC_UNAUTHORIZED;
}

dl::DlResult ProviderMgr::mayWrite(const std::string& address, const std::optional<std::string>& scopes) {
  if (!scopes) return dl::DL_OK;
  return allowedOperations(address, *scopes, true) ? dl::DL_OK : dl::DL_SEC_UNAUTHORIZED;
}

// Finds the schema file, derives the type address from the node address and registers the pair.
// Needs the provider, so it works only between its creation in run and stop.
bool ProviderMgr::registerTypes(const std::string& bfbsName, const std::string& address) {
  if (m_osciCmp == nullptr || m_dlProvider == nullptr) return false;
  const std::string& bundle = m_osciCmp->getBundlePath();
  // The bundle "/p" and the schema "x.bfbs" give "/p/bfbs/x.bfbs". The default directory is joined
  // without a slash and must bring its own.
  const std::string path = !bundle.empty() ? bundle + "/bfbs/" + bfbsName : OSCI_BFBS_DIR_DEFAULT + bfbsName;
  // The schemas ship read-only with the bundle, outside the persistence
  // root, whose service confines every path to that root: they are looked
  // up directly, and the persistence service keeps its confinement.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    OSCI_TRACE_ERR("Can not find bfbs file as: %s", path.c_str());
    return false;
  }
  OSCI_TRACE_MSG("OK! find bfbs file in : %s", path.c_str());
  std::string type = address;
  for (size_t at = type.find("/*"); at != std::string::npos; at = type.find("/*")) type.erase(at, 2);
  type = "types/" + type;
  // This schema gets a fixed type address in place of the one derived from its node.
  if (bfbsName == "rec_slice.bfbs") type = "types/oscilloscope/instances/rec-values/signals/slices";
  OSCI_TRACE_MSG("osci provider addressForType: %s", type.c_str());
  OSCI_TRACE_MSG("osci provider tmpBfbsFile: %s", path.c_str());
  if (static_cast<int32_t>(m_dlProvider->registerType(type, path)) < 0) {
    OSCI_TRACE_ERR("osci register type: %s failed", type.c_str());
    return false;
  }
  return true;
}

// The return value tells whether the list could be read, and allFound whether it held each
// registered address. True with allFound false therefore means that asking again makes sense.
bool ProviderMgr::checkForAllNodes(dl::IClient* client, bool& allFound) {
  allFound = false;
  dl::Variant nodes;
  if (static_cast<int32_t>(client->readSync(OSCI_NODE_LIST, &nodes, "")) < 0 || nodes.getType() != dl::VariantType::ARRAY_STRING)
    return false;
  std::set<std::string> listed;
  const char* const* texts = nodes.getStringTable();
  for (size_t i = 0; texts != nullptr && i < nodes.getCount(); ++i)
    if (texts[i] != nullptr) listed.insert(texts[i]);
  for (const auto& entry : m_nodeEntries)
    if (listed.count(entry.address) == 0) return true;
  allFound = true;
  return true;
}

// Polls with a client of its own, for at most OSCI_READY_ROUNDS rounds with a pause after each
// incomplete one. A failed read ends the wait at once and is not retried.
bool ProviderMgr::waitForAllNodes(dl::IDataLayerFactory* factory) {
  dl::IClient* client = factory->createClient(OSCI_CLIENT_ENDPOINT);
  if (client == nullptr) return false;
  bool allFound = false;
  for (uint32_t round = 0; round < OSCI_READY_ROUNDS; ++round) {
    if (!checkForAllNodes(client, allFound) || allFound) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(OSCI_READY_PAUSE_MS));
  }
  delete client;
  return allFound;
}

}  // namespace comm::osci
