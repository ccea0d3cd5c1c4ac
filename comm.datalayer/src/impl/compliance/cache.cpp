/*
 * Answers questions about nodes through a client and keeps the answers for the length of one
 * check. The cache hands out one entry per trimmed address, creating it on first request; the
 * entry then asks the client only when a read, browse or metadata answer is first wanted. The
 * value getters go through their status getters, and the metadata table and reference lookups
 * build on the metadata value. Writes go straight to the client.
 */
#include "cache.h"

#include <cstring>

#include <flatbuffers/flatbuffers.h>

namespace comm::datalayer {

namespace {

// Limits on table nesting and table count; a buffer beyond either fails verification, and
// getMetadataFB then returns null.
constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;

}  // namespace

CacheEntry::CacheEntry(std::string address, IClient* client) : m_address(std::move(address)), m_client(client) {}

const Variant* CacheEntry::getRead() {
  const DlResult status = getReadStatus();
  // Failure codes have the top bit set, so they are negative as signed numbers. The pointer refers
  // to the entry's own member and must not outlive it.
  return static_cast<int32_t>(status) < 0 ? nullptr : &m_read.value;
}

DlResult CacheEntry::getReadStatus() {
  if (!m_read.fetched()) {
    m_read.status = m_client != nullptr ? m_client->readSync(m_address, &m_read.value, "") : DlResult(DL_CLIENT_NOT_CONNECTED);
  }
  return m_read.status;
}

const Variant* CacheEntry::getBrowse() {
  const DlResult status = getBrowseStatus();
  return static_cast<int32_t>(status) < 0 ? nullptr : &m_browse.value;
}

DlResult CacheEntry::getBrowseStatus() {
  if (!m_browse.fetched()) {
    m_browse.status =
        m_client != nullptr ? m_client->browseSync(m_address, &m_browse.value, "") : DlResult(DL_CLIENT_NOT_CONNECTED);
  }
  return m_browse.status;
}

const Variant* CacheEntry::getMetadata() {
  const DlResult status = getMetadataStatus();
  return static_cast<int32_t>(status) < 0 ? nullptr : &m_metadata.value;
}

DlResult CacheEntry::getMetadataStatus() {
  if (!m_metadata.fetched()) {
    m_metadata.status =
        m_client != nullptr ? m_client->metadataSync(m_address, &m_metadata.value, "") : DlResult(DL_CLIENT_NOT_CONNECTED);
  }
  return m_metadata.status;
}

const Metadata* CacheEntry::getMetadataFB(NodeClass nodeClass) {
  const Variant* value = getMetadata();
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS || value->getData() == nullptr) {
    return nullptr;
  }
  const auto* bytes = static_cast<const uint8_t*>(value->getData());
  const size_t size = value->getSize();
  if (size <= 11 || size > FLATBUFFERS_MAX_BUFFER_SIZE) {
    return nullptr;
  }
  // The offset is read as signed: 0x80000000 turns negative and is refused here, as is an offset
  // at or past the end.
  const auto root = static_cast<int32_t>(flatbuffers::ReadScalar<uint32_t>(bytes));
  if (root <= 0 || static_cast<size_t>(root) >= size) {
    return nullptr;
  }
  flatbuffers::Verifier verifier(bytes, size, kVerifierDepth, kVerifierTables);
  if (!verifier.VerifyBuffer<Metadata>(nullptr)) {
    return nullptr;
  }
  const Metadata* table = flatbuffers::GetRoot<Metadata>(bytes);
  if (nodeClass == NodeClass_Node || table->nodeClass() == nodeClass) {
    return table;
  }
  return nullptr;
}

// Accepts any node class. The empty result does not tell failed metadata from a missing reference.
std::string CacheEntry::getMetadataReference(const std::string& type) {
  const Metadata* table = getMetadataFB(NodeClass_Node);
  if (table == nullptr || table->references() == nullptr) {
    return {};
  }
  for (const Reference* reference : *table->references()) {
    if (reference->type()->string_view() == type) {
      return reference->targetAddress()->str();
    }
  }
  return {};
}

DlResult CacheEntry::write(Variant* value) {
  if (m_client == nullptr) {
    return DL_CLIENT_NOT_CONNECTED;
  }
  return m_client->writeSync(m_address, value, "");
}

Cache::Cache(IClient* client) : m_client(client) { m_entries.separator = '/'; }

// The tree holds bare pointers, so its entries are deleted here; m_unfiled frees its own.
Cache::~Cache() {
  TreePatternMap<CacheEntry*>::IdList entries;
  std::string path;
  m_entries.retrieveIds(entries, &m_entries.root, path);
  for (const auto& [address, entry] : entries) delete entry;
}

CacheEntry* Cache::get(std::string address) {
  size_t end = address.size();
  while (end > 0 && address[end - 1] == '/') --end;
  size_t begin = 0;
  while (begin < end && address[begin] == '/') ++begin;
  // "//a/b/" becomes "a/b"; "///" becomes empty and is kept in m_unfiled.
  address = address.substr(begin, end - begin);
  const bool plain = !address.empty() && address.find('*') == std::string::npos &&
                     address.find("//") == std::string::npos;
  if (plain) {
    CacheEntry* found = nullptr;
    if (m_entries.findItem(address, found) && found != nullptr) return found;
    auto entry = std::make_unique<CacheEntry>(address, m_client);
    // Ownership passes to the tree only once it accepts the entry; otherwise the entry is freed
    // and the address goes to m_unfiled.
    if (m_entries.addItem(address, entry.get())) return entry.release();
  }
  auto found = m_unfiled.find(address);
  if (found != m_unfiled.end()) return found->second.get();
  auto entry = std::make_unique<CacheEntry>(address, m_client);
  CacheEntry* raw = entry.get();
  m_unfiled.emplace(std::move(address), std::move(entry));
  return raw;
}

}  // namespace comm::datalayer
