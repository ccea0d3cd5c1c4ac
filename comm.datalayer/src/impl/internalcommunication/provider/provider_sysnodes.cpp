/*
 * Serves the nodes a provider offers about itself: registered types, scopes, its own statistics
 * and its response times. Two registries keep values by address, each under its own lock, and
 * answer lookups from them; the statistics node keeps only its identity and gathers the rest from
 * the provider on each read. The timing node counts durations into histograms between a start and
 * a stop call, but only while a write to its settings address has switched it on. The nodes
 * register their addresses with the provider and withdraw them again, and answers go out as
 * FlatBuffers or plain Variants through the callback.
 */
#include "provider_sysnodes.h"
#include "provider.h"
#include "shared_records.h"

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


// Through the shared whole-file reader (no FIFOs or devices, no unread
// bytes); the callers' own codes stay.
DlResult readFile(const std::string& path, Variant& out) {
  // Codes below zero count as failures, and whatever the reader's reason was, the caller sees
  // DL_INVALID_VALUE.
  return static_cast<int32_t>(MetadataHelper::getFileContent(path, out)) < 0 ? DlResult(DL_INVALID_VALUE) : DlResult(DL_OK);
}

// "types/" followed by anything, "types/" alone included.
bool isTypeAddress(const std::string& address) { return address.rfind("types/", 0) == 0; }

Variant stringList(const std::vector<std::string>& names) {
  Variant out;
  out.setValue(names);
  return out;
}

// The search may match at position 0 only, so the rest of a long text is not scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// registerScope relies on this test before it dereferences the table that readScopes returns.
bool validScopes(const Variant& value) {
  return readScopes(value) != nullptr;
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

// Callers write the names without the version, but the linker symbols contain it, so definition
// and declaration must sit in the same inline namespace.
inline namespace v2_6_4 {

void MetadataHelper::createMetadata(Variant& out, NodeClass nodeClass, bool read, bool write, bool create, bool remove,
                                    bool browse, Pairs references, const std::string& description, Pairs extensions) {
  flatbuffers::FlatBufferBuilder builder(1024, nullptr, false, 8);
  // One empty string serves both the missing description and the URL, so both fields are present
  // and empty instead of absent.
  const auto empty = builder.CreateString("");
  const auto descriptionText = description.empty() ? empty : builder.CreateString(description);
  std::vector<Keyed> refs;
  for (const auto& ref : references) {
    // Named variables fix the order in which the strings enter the buffer; as call arguments their
    // order would be up to the compiler, and with it the byte layout.
    const auto type = builder.CreateString(ref.first);
    const auto target = builder.CreateString(ref.second);
    // The key is kept beside the raw offset so that sorting need not look into the unfinished
    // buffer; the offset gets its table type back below.
    refs.emplace_back(ref.first, CreateReference(builder, type, target).o);
  }
  // References given as writeType, readType are stored as readType, writeType.
  sortByKey(refs);
  std::vector<flatbuffers::Offset<Reference>> refOffsets;
  for (const auto& ref : refs) refOffsets.emplace_back(ref.second);
  // An empty list still produces a vector, of length 0, so readers find the field.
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
  // Opens the table. From here to Finish no string, vector or other table may be created in this
  // builder, which is why all of them were made above.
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

// Built once with the metadata builder and never changed again: callers on
// several threads keep the reference while others ask for it.
const Variant& Util::getMetadataFolder() {
  static const Variant folder = [] {
    Variant value;
    MetadataHelper::createMetadata(value, NodeClass_Folder, false, false, false, false, true, {}, "", {});
    return value;
  }();
  return folder;
}

// ---- Histogram -----------------------------------------------------------

namespace {

// Adds one duration; the width doubles (buckets folded pairwise) while the
// duration lies beyond the last bucket. No allocation.
void addTo(Histogram& histogram, uint64_t value) {
  std::vector<uint64_t>& buckets = histogram.buckets;
  const size_t size = buckets.size();
  // Without this, a width of 0 would divide by zero and an empty list would keep the loop below
  // running, since each index is at least 0.
  if (size == 0 || histogram.width == 0) {
    return;
  }
  // With width 10, buckets 1 2 3 4 and a duration of 95, index 9 is too high: folding gives 3 7 0
  // 0 at width 20. Index 4 is still too high: folding gives 10 0 0 0 at width 40. Index 2 fits,
  // and the result is 10 0 1 0.
  uint64_t index = value / histogram.width;
  while (index >= size) {
    // Going upwards is what allows folding in place: bucket j is written only after the pair 2j
    // and 2j+1 has been read, and later pairs lie above it. Folding covers all counts when the
    // number of buckets is even.
    for (size_t j = 0; j < size / 2; ++j) {
      buckets[j] = buckets[2 * j] + buckets[2 * j + 1];
    }
    for (size_t j = size / 2; j < size; ++j) {
      buckets[j] = 0;
    }
    histogram.width *= 2;
    index = value / histogram.width;
  }
  ++buckets[index];
}

// Seconds * 1e9 + nanoseconds, in double precision, as a whole count.
uint64_t nanosecondsOf(const Clock& clock) {
  // Zeroed first, so a failing clock call yields 0 and not stray memory.
  timespec time{};
  clock_gettime(clock.id, &time);
  // 2 s and 5 ns give 2000000005. A double holds each whole number up to 2^53, about 104 days in
  // ns; above that the result moves in coarser steps.
  return static_cast<uint64_t>(static_cast<double>(time.tv_sec) * 1000000000.0 + static_cast<double>(time.tv_nsec));
}

}  // namespace

// Writes the table by hand with vtable offsets: 4 is the first field, the width, and 6 the second,
// the counters. They must stay in step with the schema that readers use.
Variant makeHistogramValue(uint64_t width, const uint64_t* counts, size_t count) {
  flatbuffers::FlatBufferBuilder builder(1024);
  // The vector has to be complete before StartTable. With no counters it is never made and the
  // field stays out.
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
  // Held across the read of the file and taken again by the overload called below, which works
  // because the mutex is recursive.
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  Variant content;
  if (static_cast<int32_t>(readFile(path, content)) < 0) {
    return DL_INVALID_VALUE;
  }
  return registerScope(address, content);
}

DlResult ScopesHolder::registerScope(const std::string& address, const Variant& value) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  // The prefix has 7 characters, so "scopes" alone is refused, while "scopes/" passes.
  if (address.size() <= 6 || !startsWith(address, "scopes/")) {
    return DL_INVALID_ADDRESS;
  }
  // An address in use is not overwritten, unlike in registerType: the old scopes must be
  // unregistered first, or their identifiers would stay in the list.
  if (m_registrations.count(address) != 0) {
    return DL_ALREADY_EXISTS;
  }
  if (!validScopes(value)) {
    return DL_TYPE_MISMATCH;
  }
  std::vector<ScopeT> added;
  const Scopes* table = readScopes(value);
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
    // With identifier a already held, registering b and a is refused as a whole and b is not
    // added; registering b twice in one value passes and stores two entries.
    const bool held = std::any_of(m_scopeList.begin(), m_scopeList.end(),
                                  [&scope](const ScopeT& other) { return other.identifier == scope.identifier; });
    if (held) {
      return DL_ALREADY_EXISTS;
    }
  }
  // Made before either container changes, so a failure here leaves the registry as it was.
  Variant copy;
  if (static_cast<int32_t>(copy.setFlatbuffers(value.getData(), value.getSize())) < 0) {
    return DL_OUT_OF_MEMORY;
  }
  // Reserving may throw, so it comes before the address is recorded; the additions below then need
  // no reallocation, and map and list stay in step.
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
      // Removes one entry per stored scope, so an identifier repeated within the registration is
      // removed as often as it was added. Matching by identifier is enough because two
      // registrations cannot share one.
      const auto held = std::find_if(m_scopeList.begin(), m_scopeList.end(),
                                     [&identifier](const ScopeT& other) { return other.identifier == identifier; });
      if (held != m_scopeList.end()) {
        m_scopeList.erase(held);
      }
    }
  }
  // Must follow the loop, since the table being read lies in the value that this erases.
  m_registrations.erase(it);
  return DL_OK;
}

DlResult ScopesHolder::getScope(const std::string& address, Variant& value) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  // The bare address yields the scopes of all registrations merged into one table; a longer one
  // yields the single value registered there.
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
  // With no scopes the caller gets a default Variant, not a Scopes table with an empty list.
  if (m_scopeList.empty()) {
    return out;
  }
  ScopesT all;
  all.scopes.reserve(m_scopeList.size());
  for (const ScopeT& scope : m_scopeList) {
    // The table to be packed owns its elements, so each scope is copied and the list keeps its
    // own.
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
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  // Copy assignment gives an owned copy, also of bytes the caller only lent.
  m_types[address] = value;
  // The type is stored first, so a read that arrives as soon as the node is known finds it.
  // Registering under the lock fits the holder's rules, where an addition does not wait for a
  // running handler.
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
  // The file is read without the lock, so reads of other types are not held up; the overload below
  // takes it for the change only.
  Variant content;
  if (static_cast<int32_t>(readFile(path, content)) < 0) {
    return DL_INVALID_VALUE;
  }
  return registerType(address, content);
}

DlResult TypeProviderNode::unregisterType(const std::string& address) {
  if (!isTypeAddress(address)) {
    return DL_INVALID_ADDRESS;
  }
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    // An unknown address is no error: nothing is erased and the result is still DL_OK. A read that
    // arrives before the node is withdrawn gets DL_INVALID_ADDRESS.
    m_types.erase(address);
  }
  // Outside the registry's lock: the provider waits for its requests in
  // progress, and one may be a read of this registry waiting for our lock.
  if (m_provider != nullptr) {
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

// Each path calls the callback once, because a request counts as pending until it has its answer.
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

// The answer is the same for each address and does not check that the type is registered.
void TypeProviderNode::onMetadata(const std::string&, const ResponseCallback& callback) {
  Variant metadata;
  MetadataHelper::createMetadata(metadata, NodeClass_Type, true, false, false, false, true,
                                 {{"readType", "types/datalayer/reflection"}}, "Type information", {});
  callback(DL_OK, &metadata);
}

// ---- ProviderStatProvider ------------------------------------------------

namespace {

// Without a provider, or when the lookup leaves no string, the identity is empty.
std::string identityOf(ProviderImpl* provider) {
  Variant identity;
  if (provider != nullptr) {
    provider->getRegisteredType("identityString", identity);
  }
  const char* text = identity.getString();
  return text != nullptr ? text : "";
}

// Identity abc gives datalayer/statistics/provider/abc/stats, the form that the statistics
// database describes with its wildcard.
std::string statAddressOf(const std::string& identity) { return "datalayer/statistics/provider/" + identity + "/stats"; }

}  // namespace

// The node's metadata comes from the provider's statistics database.
ProviderStatProvider::ProviderStatProvider(ProviderImpl* provider)
    : m_provider(provider), m_identity(identityOf(provider)) {
  // The address is built from the stored identity, so the destructor withdraws exactly what was
  // registered here, even if the provider has since taken another identity.
  if (m_provider != nullptr) m_provider->registerNode(statAddressOf(m_identity), this);
}

ProviderStatProvider::~ProviderStatProvider() {
  if (m_provider != nullptr) m_provider->unregisterNode(statAddressOf(m_identity));
}

// The node is registered only if there is a provider, so the pointer is used without a test.
// Everything is fetched anew, so a read reflects the current registrations.
void ProviderStatProvider::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  Variant nodes, rejected, scopes, capabilities;
  m_provider->getRegisteredNodePaths(nodes);
  m_provider->getRejectedNodePaths(rejected);
  m_provider->getRegisteredType("scopes", scopes);
  m_provider->getRegisteredType("capabilities", capabilities);

  flatbuffers::FlatBufferBuilder builder(1024);
  // An array of strings, or one string as one entry; empty lists are left
  // out of the table.
  auto strings = [&builder](const Variant& list) -> flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> {
    std::vector<std::string> out;
    // The type test sits in the loop condition, so other types add nothing here. A null entry
    // becomes an empty string and the number of entries is kept.
    for (size_t i = 0; list.getType() == VariantType::ARRAY_STRING && i < list.getCount(); ++i) {
      out.emplace_back(list.getStringTable()[i] != nullptr ? list.getStringTable()[i] : "");
    }
    if (list.getType() == VariantType::STRING && list.getString() != nullptr) out.emplace_back(list.getString());
    return out.empty() ? 0 : builder.CreateVectorOfStrings(out);
  };
  // An offset of 0 leaves a field out of the table, here and for the parts below.
  const auto idText = m_identity.empty() ? 0 : builder.CreateString(m_identity);
  const auto nodeList = strings(nodes);
  const auto rejectedList = strings(rejected);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Scope>>> scopesTable = 0;
  // The registered value is verified before it is read.
  if (const Scopes* registered = readScopes(scopes); registered != nullptr) {
    // Offsets are valid only within their own buffer, so the scopes are unpacked into objects and
    // packed again into this builder.
    std::unique_ptr<ScopesT> unpacked(registered->UnPack());
    std::vector<flatbuffers::Offset<Scope>> list;
    for (const auto& scope : unpacked->scopes) {
      if (scope) list.push_back(Scope::Pack(builder, scope.get()));
    }
    if (!list.empty()) scopesTable = builder.CreateVector(list);
  }
  flatbuffers::Offset<Capabilities> capabilitiesTable = 0;
  CapabilitiesRecord own;
  // Capabilities that cannot be decoded are left out; the read itself still succeeds.
  if (static_cast<int32_t>(decodeCapabilities(capabilities, own)) >= 0) {
    capabilitiesTable = writeCapabilities(builder, own);
  }
  builder.Finish(CreateProviderStat(builder, idText, nodeList, rejectedList, scopesTable, capabilitiesTable));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

// ---- TimingStatistics ----------------------------------------------------

// Where a program defines it (tests and benchmarks step the time), the time
// in ns for these statistics in place of their clock, unless not stepped.
// The library defines it nowhere.
extern "C" comm::datalayer::NodebusSteppedTime nodebusTimingStatisticsNow(const void* statistics)
    __attribute__((weak));

namespace {
// Taken once at load: a call through it skips the stub a weak call goes through.
comm::datalayer::NodebusSteppedTime (*const g_timingStatisticsNow)(const void*) = nodebusTimingStatisticsNow;
}  // namespace

TimingStatistics::TimingStatistics(IProvider* provider, const std::string& base,
                                   const std::vector<std::string>& categories)
    : m_provider(provider), m_base(base), m_names(categories) {
  // The position of a name in the category list is also the category number that stop expects. One
  // wildcard registration covers all category addresses.
  if (m_provider != nullptr) {
    m_provider->registerNode(m_base + "/settings", this);
    m_provider->registerNode(m_base + "/categories/*", this);
  }
}

TimingStatistics::~TimingStatistics() {
  // Once a removal has returned, the holder runs no handler of the removed node, so the members
  // may go afterwards.
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_base + "/settings");
    m_provider->unregisterNode(m_base + "/categories/*");
  }
}

uint64_t TimingStatistics::start() const {
  // The pointer is null unless the program defines the function; even then a time not marked as
  // stepped falls back to the clock.
  if (g_timingStatisticsNow != nullptr) {
    const NodebusSteppedTime time = g_timingStatisticsNow(this);
    if (time.stepped) return time.now;
  }
  return nanosecondsOf(m_clock);
}

void TimingStatistics::stop(uint64_t startNs, uint64_t category) {
  // A cheap way out without the lock while measurement is off.
  if (!m_active.load(std::memory_order_acquire)) {
    return;
  }
  const uint64_t elapsed = start() - startNs;
  std::lock_guard<std::mutex> lock(m_lock);
  // Also covers a switch-off between the test above and the lock: the list is then empty and the
  // duration is dropped.
  if (category < m_histograms.size()) {
    addTo(m_histograms[category], elapsed);
  }
}

void TimingStatistics::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (address == m_base + "/settings") {
    Variant value;
    value.setValue(m_active.load(std::memory_order_acquire));
    callback(DL_OK, &value);
    return;
  }
  const std::string prefix = m_base + "/categories/";
  // The index found serves both lists: with names read and write, the address ending in
  // /categories/write gives 1 and thus the second histogram.
  for (size_t i = 0; i < m_names.size(); ++i) {
    if (address == prefix + m_names[i]) {
      Variant value;
      {
        // While inactive: the empty table (width 0 not stored, no counters).
        std::lock_guard<std::mutex> lock(m_lock);
        value = i < m_histograms.size() ? makeHistogramValue(m_histograms[i].width, m_histograms[i].buckets.data(),
                                                             m_histograms[i].buckets.size())
                                        : makeHistogramValue(0, nullptr, 0);
      }
      // Called after the lock is released: this mutex is not recursive, and a callback that
      // reached stop would otherwise block on it.
      callback(DL_OK, &value);
      return;
    }
  }
  callback(DL_INVALID_ADDRESS, nullptr);
}

void TimingStatistics::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address != m_base + "/settings") {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  // Only a real boolean is accepted; a number such as 1 is refused, not converted.
  if (data == nullptr || data->getType() != VariantType::BOOL8) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (data->getBool8()) {
      // Writing true again keeps the counts collected so far. To start afresh, write false and
      // then true.
      if (!m_active.load(std::memory_order_relaxed)) {
        m_histograms.assign(m_names.size(), Histogram());
        m_active.store(true, std::memory_order_release);
      }
    } else {
      // Clearing the flag turns new stop calls away early; one already past its test waits for the
      // lock and then finds no histograms.
      m_active.store(false, std::memory_order_release);
      m_histograms.clear();
    }
  }
  callback(DL_OK, nullptr);
}

void TimingStatistics::onBrowse(const std::string& address, const ResponseCallback& callback) {
  // The names are listed whether or not measurement is on.
  if (address == m_base + "/categories") {
    const Variant list = stringList(m_names);
    callback(DL_OK, &list);
    return;
  }
  callback(DL_INVALID_ADDRESS, nullptr);
}

}  // namespace comm::datalayer
