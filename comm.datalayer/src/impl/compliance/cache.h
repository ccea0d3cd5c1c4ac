#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"
#include "metadata_generated.h"
#include "tree_pattern_map.h"

namespace comm::datalayer {

// One node of a compliance check: its read, browse and metadata answers,
// each fetched at most once and kept, failures included.
class CacheEntry {
 public:
  CacheEntry(std::string address, IClient* client);
  virtual ~CacheEntry() = default;
  CacheEntry(const CacheEntry&) = delete;
  CacheEntry& operator=(const CacheEntry&) = delete;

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

// The cache entries of one check, filed in the node-address tree.
class Cache {
 public:
  explicit Cache(IClient* client);
  virtual ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Trailing, then leading "/" are dropped; the entry lives as long as
  // the cache.
  CacheEntry* get(std::string address);

 private:
  TreePatternMap<CacheEntry*> m_entries;
  IClient* m_client;
  // Addresses the tree does not file as they are spelled, by their exact
  // text: the root, empty segments, and "*" in a name, which the tree
  // would take for a pattern that stands for its siblings.
  std::unordered_map<std::string, std::unique_ptr<CacheEntry>> m_unfiled;
};

}  // namespace comm::datalayer
