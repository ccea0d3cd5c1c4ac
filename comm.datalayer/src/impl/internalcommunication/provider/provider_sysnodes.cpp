#include "provider_sysnodes.h"

#include "capabilities_codec.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>

#include "util.h"
#include "metadata_db_generated.h"
#include "metadata_generated.h"
#include "file_content.h"
#include "provider_stat_generated.h"
#include "scopes_generated.h"

namespace comm::datalayer {
namespace {

constexpr const char* kSocketNames[] = {"frontend-in", "frontend-out", "backend-in", "backend-out"};

// Through the shared whole-file reader (no FIFOs or devices, no unread
// bytes); the callers' own codes stay.
DlResult readFile(const std::string& path, Variant& out) {
  return readFileContent(path, out).isFailed() ? DlResult(DL_INVALID_VALUE) : DlResult(DL_OK);
}

Variant stringList(const std::vector<std::string>& names) {
  Variant out;
  out.setValue(names);
  return out;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool validScopes(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS || value.getData() == nullptr) {
    return false;
  }
  return value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyScopesBuffer(v); }).isSuccess();
}

}  // namespace

// ---- MetadataHelper ------------------------------------------------------

namespace {

using Keyed = std::pair<std::string, flatbuffers::uoffset_t>;

// Stable by key, byte-wise: equal keys keep their given order.
void sortByKey(std::vector<Keyed>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
}

}  // namespace

inline namespace v2_6_4 {

void MetadataHelper::createMetadata(Variant& out, NodeClass nodeClass, bool read, bool write, bool create, bool remove,
                                    bool browse, Pairs references, const std::string& description, Pairs extensions) {
  flatbuffers::FlatBufferBuilder builder(1024, nullptr, false, 8);
  const auto empty = builder.CreateString("");
  const auto descriptionText = description.empty() ? empty : builder.CreateString(description);
  std::vector<Keyed> refs;
  for (const auto& ref : references) {
    const auto type = builder.CreateString(ref.first);
    const auto target = builder.CreateString(ref.second);
    refs.emplace_back(ref.first, CreateReference(builder, type, target).o);
  }
  sortByKey(refs);
  std::vector<flatbuffers::Offset<Reference>> refOffsets;
  for (const auto& ref : refs) refOffsets.emplace_back(ref.second);
  const auto refVector = builder.CreateVector(refOffsets);
  std::vector<Keyed> exts;
  for (const auto& ext : extensions) {
    const auto key = builder.CreateString(ext.first);
    const auto value = builder.CreateString(ext.second);
    exts.emplace_back(ext.first, CreateExtension(builder, key, value).o);
  }
  sortByKey(exts);
  std::vector<flatbuffers::Offset<Extension>> extOffsets;
  for (const auto& ext : exts) extOffsets.emplace_back(ext.second);
  const auto extVector = builder.CreateVector(extOffsets);
  const auto operations = CreateAllowedOperations(builder, read, write, create, remove, browse);
  MetadataBuilder metadata(builder);
  metadata.add_nodeClass(nodeClass);
  metadata.add_operations(operations);
  metadata.add_description(descriptionText);
  metadata.add_descriptionUrl(empty);
  metadata.add_references(refVector);
  metadata.add_extensions(extVector);
  builder.Finish(metadata.Finish());
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

}  // namespace v2_6_4

// ---- Histogram -----------------------------------------------------------

void Histogram::add(uint64_t value) {
  if (counts.empty()) {
    return;
  }
  const uint64_t size = counts.size();
  uint64_t index = value / width;
  while (index >= size) {
    for (uint64_t j = 0; j < size / 2; ++j) {
      counts[j] = counts[2 * j] + counts[2 * j + 1];
    }
    for (uint64_t j = size / 2; j < size; ++j) {
      counts[j] = 0;
    }
    width *= 2;
    index = value / width;
  }
  ++counts[index];
}

void Histogram::clear() {
  width = initialWidth;
  std::fill(counts.begin(), counts.end(), 0);
}

Variant makeHistogramValue(uint64_t width, const uint64_t* counts, size_t count) {
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<flatbuffers::Vector<uint64_t>> vector = 0;
  if (count > 0) {
    vector = builder.CreateVector(counts, count);
  }
  const auto start = builder.StartTable();
  builder.AddElement<uint64_t>(4, width, 0);
  if (count > 0) {
    builder.AddOffset(6, vector);
  }
  builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// ---- ScopesHolder --------------------------------------------------------

ScopesHolder::~ScopesHolder() = default;

DlResult ScopesHolder::registerScope(const std::string& address, const std::string& path) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  Variant content;
  if (readFile(path, content).isFailed()) {
    return DL_INVALID_VALUE;
  }
  return registerScope(address, content);
}

DlResult ScopesHolder::registerScope(const std::string& address, const Variant& value) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  if (address.size() <= 6 || !startsWith(address, "scopes/")) {
    return DL_INVALID_ADDRESS;
  }
  if (m_registrations.count(address) != 0) {
    return DL_ALREADY_EXISTS;
  }
  if (!validScopes(value)) {
    return DL_TYPE_MISMATCH;
  }
  std::vector<ScopeT> added;
  const Scopes* table = GetScopes(value.getData());
  if (table->scopes() != nullptr) {
    added.reserve(table->scopes()->size());
    for (const Scope* scope : *table->scopes()) {
      ScopeT unpacked;
      scope->UnPackTo(&unpacked);
      added.push_back(std::move(unpacked));
    }
  }
  // Another registration's identifier must not be taken over; repeats
  // within this one registration are its own business.
  for (const ScopeT& scope : added) {
    const bool held = std::any_of(m_scopeList.begin(), m_scopeList.end(),
                                  [&scope](const ScopeT& other) { return other.identifier == scope.identifier; });
    if (held) {
      return DL_ALREADY_EXISTS;
    }
  }
  Variant copy;
  if (copy.setFlatbuffers(value.getData(), value.getSize()).isFailed()) {
    return DL_OUT_OF_MEMORY;
  }
  m_scopeList.reserve(m_scopeList.size() + added.size());
  m_registrations.emplace(address, std::move(copy));
  for (ScopeT& scope : added) {
    m_scopeList.push_back(std::move(scope));
  }
  return DL_OK;
}

DlResult ScopesHolder::unregisterScope(const std::string& address) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  const auto it = m_registrations.find(address);
  if (it == m_registrations.end()) {
    return DL_INVALID_ADDRESS;
  }
  // Stored values were verified on registration.
  const Scopes* table = GetScopes(it->second.getData());
  if (table->scopes() != nullptr) {
    for (const Scope* scope : *table->scopes()) {
      const std::string identifier = scope->identifier()->str();
      const auto held = std::find_if(m_scopeList.begin(), m_scopeList.end(),
                                     [&identifier](const ScopeT& other) { return other.identifier == identifier; });
      if (held != m_scopeList.end()) {
        m_scopeList.erase(held);
      }
    }
  }
  m_registrations.erase(it);
  return DL_OK;
}

DlResult ScopesHolder::getScope(const std::string& address, Variant& value) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  if (address == "scopes") {
    value = getScopes();
    return DL_OK;
  }
  const auto it = m_registrations.find(address);
  if (it == m_registrations.end()) {
    return DL_INVALID_ADDRESS;
  }
  value = it->second;
  return DL_OK;
}

Variant ScopesHolder::getScopes() {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  Variant out;
  if (m_scopeList.empty()) {
    return out;
  }
  ScopesT all;
  all.scopes.reserve(m_scopeList.size());
  for (const ScopeT& scope : m_scopeList) {
    all.scopes.push_back(std::make_unique<ScopeT>(scope));
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(Scopes::Pack(builder, &all));
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// ---- TypeProviderNode ----------------------------------------------------

TypeProviderNode::~TypeProviderNode() = default;

DlResult TypeProviderNode::registerType(const std::string& address, const Variant& value) {
  if (!isTypeAddress(address)) {
    return DL_INVALID_ADDRESS;
  }
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    // Copy assignment gives an owned copy, also of bytes the caller only lent.
    m_types[address] = value;
  }
  // Outside the registry's lock: the provider's dispatch holds its own lock
  // while a read of this registry takes ours.
  if (m_provider != nullptr) {
    // Already registered when the schema is only replaced.
    m_provider->registerNode(address, this);
  }
  return DL_OK;
}

DlResult TypeProviderNode::registerType(const std::string& address, const std::string& path) {
  if (!isTypeAddress(address)) {
    return DL_INVALID_ADDRESS;
  }
  Variant content;
  if (readFile(path, content).isFailed()) {
    return DL_INVALID_VALUE;
  }
  return registerType(address, content);
}

DlResult TypeProviderNode::unregisterType(const std::string& address) {
  if (!isTypeAddress(address)) {
    return DL_INVALID_ADDRESS;
  }
  bool known = false;
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    known = m_types.erase(address) != 0;
  }
  // Only a node of this registry goes: the address may be another
  // handler's when nothing was registered here.
  if (known && m_provider != nullptr) {
    m_provider->unregisterNode(address);
  }
  return DL_OK;
}

DlResult TypeProviderNode::getRegisteredType(const std::string& address, Variant& out) {
  if (!isTypeAddress(address)) {
    return DL_INVALID_ADDRESS;
  }
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  const auto it = m_types.find(address);
  if (it == m_types.end()) {
    return DL_INVALID_ADDRESS;
  }
  out = it->second;
  return DL_OK;
}

void TypeProviderNode::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  const auto it = m_types.find(address);
  if (it == m_types.end()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  // The callback copies what it needs before the lock goes.
  callback(DL_OK, &it->second);
}

void TypeProviderNode::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass_Type, true, false, false, false, true,
                                 {{"readType", "types/datalayer/reflection"}}, "Type information");
  callback(DL_OK, &metadata);
}

// ---- StatsProvider -------------------------------------------------------

StatsProvider::StatsProvider(IProvider* provider, const std::string& basePath, bool backendOnly)
    : m_provider(provider), m_base(basePath), m_backendOnly(backendOnly) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_base + "/*", this);
    m_provider->registerNode(m_base + "/*/*", this);
  }
}

StatsProvider::~StatsProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_base + "/*");
    m_provider->unregisterNode(m_base + "/*/*");
  }
}

void StatsProvider::count(uint32_t socketKind, uint32_t messageType, uint64_t bytes) {
  if (socketKind >= kSockets || messageType >= kKinds) {
    return;
  }
  m_packets[socketKind].fetch_add(1, std::memory_order_relaxed);
  m_perKind[socketKind][messageType].fetch_add(1, std::memory_order_relaxed);
  m_bytes[socketKind].fetch_add(bytes, std::memory_order_relaxed);
}

uint64_t StatsProvider::packets(uint32_t socketKind) const {
  return socketKind < kSockets ? m_packets[socketKind].load(std::memory_order_relaxed) : 0;
}

uint64_t StatsProvider::packets(uint32_t socketKind, uint32_t messageType) const {
  return (socketKind < kSockets && messageType < kKinds)
             ? m_perKind[socketKind][messageType].load(std::memory_order_relaxed)
             : 0;
}

uint32_t StatsProvider::socketOf(const std::string& name) const {
  for (uint32_t i = m_backendOnly ? 2 : 0; i < kSockets; ++i) {
    if (name == kSocketNames[i]) {
      return i;
    }
  }
  return kSockets;
}

void StatsProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!startsWith(address, m_base + "/")) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const std::string rest = address.substr(m_base.size() + 1);
  const size_t slash = rest.find('/');
  const uint32_t socket = socketOf(rest.substr(0, slash));
  if (socket == kSockets) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  Variant value;
  if (slash == std::string::npos) {
    value.setValue(packets(socket));
    callback(DL_OK, &value);
    return;
  }
  const std::string kind = rest.substr(slash + 1);
  const char* const* names = ZmqMessage::enumNamesMessageTypes();
  for (uint32_t k = 0; k < kKinds; ++k) {
    if (names[k] != nullptr && kind == names[k]) {
      value.setValue(packets(socket, k));
      callback(DL_OK, &value);
      return;
    }
  }
  callback(DL_INVALID_ADDRESS, nullptr);
}

void StatsProvider::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::vector<std::string> names;
  if (address == m_base) {
    for (uint32_t i = m_backendOnly ? 2 : 0; i < kSockets; ++i) {
      names.emplace_back(kSocketNames[i]);
    }
  } else if (startsWith(address, m_base + "/") && socketOf(address.substr(m_base.size() + 1)) != kSockets) {
    const char* const* kinds = ZmqMessage::enumNamesMessageTypes();
    for (uint32_t k = 0; k < kKinds; ++k) {
      if (kinds[k] != nullptr) {
        names.emplace_back(kinds[k]);
      }
    }
  } else {
    callback(DL_OK, nullptr);
    return;
  }
  const Variant list = stringList(names);
  callback(DL_OK, &list);
}

void StatsProvider::onMetadata(const std::string& address, const ResponseCallback& callback) {
  Variant metadata;
  if (address == m_base) {
    callback(DL_OK, &Util::getMetadataFolder());
    return;
  }
  MetadataHelper::createMetadata(metadata, NodeClass_Variable, true, false, false, false, true, {},
                                 "Packet counter");
  callback(DL_OK, &metadata);
}

// ---- ProviderStatProvider ------------------------------------------------

std::string ProviderStatProvider::addressOf(IProvider* provider) {
  Variant identity;
  if (provider != nullptr) {
    provider->getRegisteredType("identityString", identity);
  }
  const char* text = identity.getString();
  return std::string("datalayer/statistics/provider/") + (text != nullptr ? text : "") + "/stats";
}

ProviderStatProvider::ProviderStatProvider(IProvider* provider) : ProviderNodeBase(provider, addressOf(provider)) {}

void ProviderStatProvider::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  Variant identity, nodes, rejected, scopes, capabilities;
  m_provider->getRegisteredType("identityString", identity);
  m_provider->getRegisteredNodePaths(nodes);
  m_provider->getRejectedNodePaths(rejected);
  m_provider->getRegisteredType("scopes", scopes);
  m_provider->getRegisteredType("capabilities", capabilities);

  flatbuffers::FlatBufferBuilder builder(1024);
  auto strings = [&builder](const Variant& list) {
    std::vector<std::string> out;
    for (size_t i = 0; list.getType() == VariantType::ARRAY_STRING && i < list.getCount(); ++i) {
      out.emplace_back(list.getStringTable()[i]);
    }
    return builder.CreateVectorOfStrings(out);
  };
  const auto idText = builder.CreateString(identity.getString() != nullptr ? identity.getString() : "");
  const auto nodeList = strings(nodes);
  const auto rejectedList = strings(rejected);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Scope>>> scopesTable = 0;
  if (scopes.getType() == VariantType::FLATBUFFERS) {
    std::unique_ptr<ScopesT> unpacked(GetScopes(scopes.getData())->UnPack());
    std::vector<flatbuffers::Offset<Scope>> list;
    for (const auto& scope : unpacked->scopes) {
      if (scope) list.push_back(Scope::Pack(builder, scope.get()));
    }
    if (!list.empty()) scopesTable = builder.CreateVector(list);
  }
  flatbuffers::Offset<Capabilities> capabilitiesTable = 0;
  CapabilitiesRecord own;
  if (decodeCapabilities(capabilities, own).isSuccess()) {
    capabilitiesTable = writeCapabilities(builder, own);
  }
  builder.Finish(CreateProviderStat(builder, idText, nodeList, rejectedList, scopesTable, capabilitiesTable));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void ProviderStatProvider::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass_Variable, true, false, false, false, false, {},
                                 "Statistics of a provider");
  callback(DL_OK, &metadata);
}

// ---- TimingStatistics ----------------------------------------------------

TimingStatistics::TimingStatistics(IProvider* provider, const std::string& base,
                                   const std::vector<std::string>& categories)
    : m_provider(provider), m_base(base), m_names(categories), m_histograms(categories.size()) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_base + "/settings", this);
    for (const auto& name : m_names) {
      m_provider->registerNode(m_base + "/categories/" + name, this);
    }
  }
}

TimingStatistics::~TimingStatistics() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_base + "/settings");
    for (const auto& name : m_names) {
      m_provider->unregisterNode(m_base + "/categories/" + name);
    }
  }
}

uint64_t TimingStatistics::start() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void TimingStatistics::stop(uint64_t startNs, uint64_t category) {
  if (category >= m_histograms.size()) {
    return;
  }
  const uint64_t now = start();
  const uint64_t micros = now > startNs ? (now - startNs) / 1000 : 0;
  std::lock_guard<std::mutex> lock(m_lock);
  m_histograms[category].add(micros);
}

Histogram TimingStatistics::getHistogram(uint64_t category) {
  std::lock_guard<std::mutex> lock(m_lock);
  return category < m_histograms.size() ? m_histograms[category] : Histogram();
}

void TimingStatistics::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  const std::string prefix = m_base + "/categories/";
  for (size_t i = 0; i < m_names.size(); ++i) {
    if (address == prefix + m_names[i]) {
      const Histogram h = getHistogram(i);
      const Variant value = makeHistogramValue(h.width, h.counts.data(), h.counts.size());
      callback(DL_OK, &value);
      return;
    }
  }
  // The settings of the statistics are kept by the broker's system nodes.
  callback(DL_UNSUPPORTED, nullptr);
}

void TimingStatistics::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (address == m_base + "/categories") {
    const Variant list = stringList(m_names);
    callback(DL_OK, &list);
    return;
  }
  callback(DL_OK, nullptr);
}

void TimingStatistics::onMetadata(const std::string& address, const ResponseCallback& callback) {
  Variant metadata;
  const bool settings = address == m_base + "/settings";
  MetadataHelper::createMetadata(metadata, NodeClass_Variable, !settings, false, false, false, false,
                                 {{"readType", "types/scheduler/histogram"}},
                                 settings ? "Timing statistics settings" : "Response times histogram");
  callback(DL_OK, &metadata);
}

// ---- statistics database -------------------------------------------------

const Variant& providerStatisticsDatabase() {
  static const Variant database = [] {
    flatbuffers::FlatBufferBuilder builder(2048);
    auto leaf = [&builder](const char* name, int8_t nodeClass, bool read, bool browse, const char* description) {
      const auto operations = CreateAllowedOperations(builder, read, false, false, false, browse);
      const auto metadata = CreateMetadataDirect(builder, static_cast<NodeClass>(nodeClass), operations,
                                                 description, "");
      return CreateMetadataDBDirect(builder, name, nullptr, 0, metadata);
    };
    std::vector<flatbuffers::Offset<MetadataDB>> perProvider{
        leaf("packets", NodeClass_Folder, false, true, "Packet counters of the provider"),
        leaf("stats", NodeClass_Variable, true, false, "Statistics of a provider"),
        leaf("timing", NodeClass_Folder, false, true, "Response times of the provider"),
    };
    const auto wildcard = CreateMetadataDB(builder, builder.CreateString("*"),
                                           builder.CreateVectorOfSortedTables(&perProvider));
    std::vector<flatbuffers::Offset<MetadataDB>> provider{
        CreateMetadataDB(builder, builder.CreateString("provider"), 0, wildcard)};
    std::vector<flatbuffers::Offset<MetadataDB>> statistics{
        CreateMetadataDB(builder, builder.CreateString("statistics"), builder.CreateVectorOfSortedTables(&provider))};
    std::vector<flatbuffers::Offset<MetadataDB>> datalayer{
        CreateMetadataDB(builder, builder.CreateString("datalayer"), builder.CreateVectorOfSortedTables(&statistics))};
    const auto root = CreateMetadataDB(builder, builder.CreateString(""), builder.CreateVectorOfSortedTables(&datalayer));
    builder.Finish(root, MetadataDBIdentifier());
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  }();
  return database;
}

}  // namespace comm::datalayer
