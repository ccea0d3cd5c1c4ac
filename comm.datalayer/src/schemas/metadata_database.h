#pragma once

#include <functional>
#include <map>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "inherit_recursive_mutex.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// The metadata databases (MDDB files) of one provider, by name, with the
// placeholders substituted into the metadata texts they return. Every
// operation holds the (recursive) lock for its whole run, so the callback
// form of find may call back into the database.
class MetadataDatabase {
 public:
  MetadataDatabase() = default;
  virtual ~MetadataDatabase() = default;
  MetadataDatabase(const MetadataDatabase&) = delete;
  MetadataDatabase& operator=(const MetadataDatabase&) = delete;

  // Loads a database file; the file reader's code when it cannot be read
  // (DL_INVALID_ADDRESS when it cannot be opened), DL_INVALID_ADDRESS when
  // the name is taken, DL_TYPE_MISMATCH when it is no valid MDDB.
  DlResult addDatabase(const std::string& name, const std::string& path);
  // Stores an owned copy of the database in `value` (also when the value
  // only views its bytes).
  DlResult addDatabase(const std::string& name, const Variant& value);
  DlResult removeDatabase(const std::string& name);
  // The name must be longer than two characters and start and end with %.
  DlResult setPlaceholder(const std::string& name, const std::string& text);
  static bool isPlaceholder(const std::string& name);

  // Metadata of an address as a FLATBUFFERS Variant with the placeholders
  // filled in; DL_UNSUPPORTED (out empty) without databases or match. The
  // databases are tried in ascending name order; within one, at the first
  // segment where paths differ the exact child wins over the wildcard, and
  // a matching node without metadata ends that database's search.
  DlResult find(const std::string& address, Variant& out);
  // Calls back under the lock with the result and the value (empty when
  // nothing was found); returns the result.
  DlResult find(const std::string& address, const std::function<void(DlResult, const Variant*)>& callback);

  // Replaces every occurrence of `from`, left to right; text produced by a
  // replacement is not scanned again.
  static void replace(std::string& text, const std::string& from, const std::string& to);

 private:
  InheritRecursiveMutex m_lock;
  std::map<std::string, Variant> m_databases;
  std::map<std::string, std::string> m_placeholders;
};

}  // namespace comm::datalayer
