#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"
#include "metadata_generated.h"

namespace comm::datalayer {

// One node of a compliance check: its read, browse and metadata answers,
// each fetched at most once and kept, failures included.
class CacheEntry {
 public:
  CacheEntry(std::string address, IClient* client);
  virtual ~CacheEntry() = default;
  CacheEntry(const CacheEntry&) = delete;
  CacheEntry& operator=(const CacheEntry&) = delete;

  const std::string& address() const { return m_address; }

  // Null when the request failed.
  const Variant* getRead();
  DlResult getReadStatus();
  const Variant* getBrowse();
  DlResult getBrowseStatus();
  const Variant* getMetadata();
  DlResult getMetadataStatus();

  // The verified Metadata table; with Node whatever its class, else only
  // when its nodeClass is present and equal. Null for anything malformed.
  const Metadata* getMetadataFB(NodeClass nodeClass);
  // Target of the first reference of that type, or the empty text.
  std::string getMetadataReference(const std::string& type);

  // Not cached: the stored read stays as it was.
  DlResult write(Variant* value);

 private:
  // Status -1 (all bits set): not fetched yet; no request answers it.
  struct Result {
    DlResult status{0xFFFFFFFFu};
    Variant value;
    bool fetched() const { return status != DlResult(0xFFFFFFFFu); }
  };

  std::string m_address;
  IClient* m_client;
  Result m_read;
  Result m_browse;
  Result m_metadata;
};

// The cache entries of one check, by exact address. Addresses are plain
// text here: a node named "*" is a node like any other, never a pattern.
class Cache {
 public:
  explicit Cache(IClient* client) : m_client(client) {}
  virtual ~Cache() = default;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Trailing, then leading "/" are dropped; the entry lives as long as
  // the cache.
  CacheEntry* get(std::string address);
  size_t size() const { return m_entries.size(); }

 private:
  IClient* m_client;
  std::unordered_map<std::string, std::unique_ptr<CacheEntry>> m_entries;
};

}  // namespace comm::datalayer
