/*
 * Keeps named lists of strings in memory and serves them as nodes: the base address stands for all
 * lists, and each child address for one. Create, write and remove requests change only the map
 * m_watchlists; saveConfig writes it to the file, and loadConfig replaces it from there.
 * readConfig does the parsing for both loadConfig and loadChanges, the latter only reporting what
 * a load would change. Handlers may run on different threads, so m_lock guards the map, and
 * methods ending in Locked expect it to be held. The limits cover all lists together and are
 * applied to requests as well as to files.
 */
#include "watchlist_provider.h"

#include <algorithm>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "sysnode_util.h"
#include "text_check.h"
#include "trace.h"
#include "watchlist_generated.h"
#include "watchlists_generated.h"

#define WATCHLIST_TRACE_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::CORETRACE, __VA_ARGS__)

namespace comm::datalayer {

namespace {

// Copies the string table. A null entry becomes an empty string, and a value without a table gives
// an empty list.
std::vector<std::string> stringsOf(const Variant& value) {
  std::vector<std::string> strings;
  const char* const* table = value.getStringTable();
  if (table == nullptr) return strings;
  const size_t count = value.getCount();
  strings.reserve(count);
  for (size_t i = 0; i < count; ++i) strings.emplace_back(table[i] != nullptr ? table[i] : "");
  return strings;
}

// Names and items go into the saved JSON file: one that is no UTF-8 text
// would fail every later save of all watchlists.
bool storable(const std::vector<std::string>& items) {
  return std::all_of(items.begin(), items.end(), [](const std::string& item) { return isUtf8Text(item); });
}

// Counts the characters of the items only; list names are not part of the byte limit.
size_t bytesOf(const std::vector<std::string>& items) {
  size_t bytes = 0;
  for (const std::string& item : items) bytes += item.size();
  return bytes;
}

}  // namespace

// The wildcard registration brings requests for single lists here. Requests may arrive as soon as
// a node is registered, so this comes after the members are set up.
WatchlistProvider::WatchlistProvider(IProvider* provider, std::string address, WatchlistLimits limits)
    : m_provider(provider), m_address(std::move(address)), m_limits(limits) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_address, this);
    m_provider->registerNode(m_address + "/*", this);
  }
}

WatchlistProvider::~WatchlistProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_address);
    m_provider->unregisterNode(m_address + "/*");
  }
}

// Tells whether the whole set would stay within the limits if name held items; the caller holds
// m_lock. The list's present content is left out of the sum because it would be replaced: with 100
// items allowed, 60 in other lists and 30 in this one, a new content of 40 fits. The limit on the
// number of lists matters only for a new name.
bool WatchlistProvider::fitsLocked(const std::string& name, const std::vector<std::string>& items) const {
  const bool known = m_watchlists.count(name) != 0;
  if (!known && m_watchlists.size() >= m_limits.maxCount) return false;
  size_t count = items.size();
  size_t bytes = bytesOf(items);
  for (const auto& [other, list] : m_watchlists) {
    if (other == name) continue;
    count += list.size();
    bytes += bytesOf(list);
  }
  return count <= m_limits.maxItems && bytes <= m_limits.maxItemBytes;
}

Variant WatchlistProvider::getWatchlists() {
  std::lock_guard<std::mutex> lock(m_lock);
  return getWatchlistsLocked();
}

Variant WatchlistProvider::getWatchlistsLocked() const {
  flatbuffers::FlatBufferBuilder builder(1024);
  std::vector<flatbuffers::Offset<Watchlist>> tables;
  tables.reserve(m_watchlists.size());
  for (const auto& [name, items] : m_watchlists) {
    // Name and items are written before their table is created, since FlatBuffers does not allow
    // nesting; the table then stores only their offsets.
    const auto nameOffset = builder.CreateString(name);
    const auto itemsOffset = builder.CreateVectorOfStrings(items);
    tables.push_back(CreateWatchlist(builder, nameOffset, itemsOffset));
  }
  const auto list = builder.CreateVector(tables);
  builder.Finish(CreateWatchlists(builder, list));
  return sysnodes::finished(builder);
}

// Fills loaded from the file without touching m_watchlists, so it needs no lock. A missing helper
// or file is no failure and gives just the kPermanent list; false means that a file exists but
// cannot be loaded or is not a Watchlists table.
bool WatchlistProvider::readConfig(const Variant& config, PersistenceHelper* helper,
                                   std::map<std::string, std::vector<std::string>>& loaded, bool report) const {
  loaded.clear();
  if (helper != nullptr && helper->fileExists2(config, kFile)) {
    Variant data;
    Variant type;
    if (static_cast<int32_t>(helper->load2(config, kEntry, data, type)) < 0 || !sysnodes::isTable<Watchlists>(&data)) {
      return false;
    }
    WatchlistsT file;
    flatbuffers::GetRoot<Watchlists>(data.getData())->UnPackTo(&file);
    // A file beyond the limits (written by hand or before them) gives its
    // lists up to them; the others are named and go at the next save.
    size_t count = 0;
    size_t bytes = 0;
    for (const std::unique_ptr<WatchlistT>& entry : file.watchlists) {
      if (!entry) continue;
      // A name met twice: the later list holds, as it always did.
      const auto earlier = loaded.find(entry->name);
      if (earlier != loaded.end()) {
        // The earlier list is taken out of the totals first, since the later one would replace it.
        // With 10 items allowed, 8 loaded and 5 of them under this name, a later list of 8 would
        // make 11; it is skipped, the totals return to 8 and the earlier list stays.
        count -= earlier->second.size();
        bytes -= bytesOf(earlier->second);
      }
      // kPermanent is exempt from the limit on the number of lists, so it is not lost when it
      // comes last in a full file. The item and byte limits still apply to it.
      const bool full = earlier == loaded.end() && entry->name != kPermanent && loaded.size() >= m_limits.maxCount;
      const size_t more = entry->items.size();
      const size_t moreBytes = bytesOf(entry->items);
      if (full || count + more > m_limits.maxItems || bytes + moreBytes > m_limits.maxItemBytes) {
        if (report) {
          WATCHLIST_TRACE_ERROR(
            "WatchlistProvider: watchlist '%s' of '%s' is not loaded: beyond %u lists, %u items or %u bytes of items",
            entry->name.c_str(), kFile, m_limits.maxCount, m_limits.maxItems, m_limits.maxItemBytes);
        }
        if (earlier != loaded.end()) {
          count += earlier->second.size();
          bytes += bytesOf(earlier->second);
        }
        continue;
      }
      count += more;
      bytes += moreBytes;
      loaded[entry->name] = std::move(entry->items);
    }
  }
  // Adds an empty kPermanent list only if the file gave none; a loaded one is left alone.
  loaded.try_emplace(kPermanent);
  return true;
}

void WatchlistProvider::loadConfig(const Variant& config, PersistenceHelper* helper) {
  std::map<std::string, std::vector<std::string>> loaded;
  if (!readConfig(config, helper, loaded, true)) {
    // Emptying the map here would let the next save wipe every watchlist.
    WATCHLIST_TRACE_ERROR("WatchlistProvider: '%s' cannot be loaded; the watchlists stay as they are", kFile);
    std::lock_guard<std::mutex> lock(m_lock);
    m_watchlists.try_emplace(kPermanent);
    return;
  }
  // The file was read before taking the lock, so requests wait only for the exchange of the maps.
  std::lock_guard<std::mutex> lock(m_lock);
  m_watchlists = std::move(loaded);
}

// Compares the file with the lists in memory and changes neither. If memory has a and b, and the
// file has a with other items and c, then a is replaced, b removed and c added. An unreadable file
// gives no changes, matching loadConfig, which then keeps its lists. Skipped lists are not traced
// here.
WatchlistProvider::Changes WatchlistProvider::loadChanges(const Variant& config, PersistenceHelper* helper) {
  Changes changes;
  std::map<std::string, std::vector<std::string>> loaded;
  if (!readConfig(config, helper, loaded, false)) return changes;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [name, items] : m_watchlists) {
    const auto next = loaded.find(name);
    if (next == loaded.end()) {
      changes.removed.push_back(name);
    } else if (next->second != items) {
      changes.replaced.push_back(name);
    }
  }
  for (const auto& [name, items] : loaded) {
    if (m_watchlists.count(name) == 0) changes.added.push_back(name);
  }
  return changes;
}

DlResult WatchlistProvider::saveConfig(DatalayerSystem* system) {
  // Without persistence or a converter there is nowhere to save to, which counts as success.
  if (system == nullptr || system->persistenceHelper() == nullptr || system->jsonConverter() == nullptr) return DL_OK;
  Variant type;
  const DlResult typed = system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_WATCHLISTS, &type);
  if (static_cast<int32_t>(typed) < 0) return typed;
  // getWatchlists takes m_lock itself, so the caller must not hold it. The file is then written
  // from this copy with the lock released.
  const Variant data = getWatchlists();
  return system->persistenceHelper()->save(data, type, kTypeName, kFile);
}

// Accepted only at the base address; the new list's name comes from the data, not from the
// address.
void WatchlistProvider::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address != m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  if (!sysnodes::isTable<Watchlist>(data)) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  WatchlistT watchlist;
  flatbuffers::GetRoot<Watchlist>(data->getData())->UnPackTo(&watchlist);
  if (watchlist.name.empty() || !isUtf8Text(watchlist.name) || !storable(watchlist.items)) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  // Held through the callback, so that check and insertion are one step. The mutex is not
  // recursive: a callback that called back into this provider on the same thread would block.
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_watchlists.count(watchlist.name) != 0) {
    callback(DL_ALREADY_EXISTS, nullptr);
    return;
  }
  if (!fitsLocked(watchlist.name, watchlist.items)) {
    callback(DL_TOO_MANY_OPERATIONS, nullptr);
    return;
  }
  m_watchlists.emplace(watchlist.name, std::move(watchlist.items));
  callback(DL_OK, nullptr);
}

// Replaces the whole content of an existing list; it neither appends nor creates one. An unknown
// name is reported before a wrong data type.
void WatchlistProvider::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address == m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  const std::string name = sysnodes::childOf(address, m_address);
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = name.empty() ? m_watchlists.end() : m_watchlists.find(name);
  if (found == m_watchlists.end()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (data == nullptr || data->getType() != VariantType::ARRAY_STRING) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  std::vector<std::string> items = stringsOf(*data);
  if (!storable(items)) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  if (!fitsLocked(name, items)) {
    callback(DL_TOO_MANY_OPERATIONS, nullptr);
    return;
  }
  // The iterator is still valid because the lock has been held since the lookup.
  found->second = std::move(items);
  callback(DL_OK, nullptr);
}

void WatchlistProvider::onRemove(const std::string& address, const ResponseCallback& callback) {
  if (address == m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  const std::string name = sysnodes::childOf(address, m_address);
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = name.empty() ? m_watchlists.end() : m_watchlists.find(name);
  if (found == m_watchlists.end()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  // loadConfig keeps this list present at all times, so it can be emptied by a write but not
  // removed.
  if (name == kPermanent) {
    callback(DL_INVALID_CONFIGURATION, nullptr);
    return;
  }
  m_watchlists.erase(found);
  callback(DL_OK, nullptr);
}

void WatchlistProvider::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (address != m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The names are copied so that the callback can run without the lock; they come in the map's
    // sorted order.
    for (const auto& [name, items] : m_watchlists) names.push_back(name);
  }
  Variant value;
  value.setValue(names);
  callback(DL_OK, &value);
}

// The base address gives a Watchlists table with everything, a child address just the strings of
// that list. The value is filled under the lock and delivered after its release. It is local, so
// the callback must copy whatever it wants to keep.
void WatchlistProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  Variant value;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (address == m_address) {
      value = getWatchlistsLocked();
    } else {
      const std::string name = sysnodes::childOf(address, m_address);
      const auto found = name.empty() ? m_watchlists.end() : m_watchlists.find(name);
      if (found == m_watchlists.end()) {
        callback(DL_INVALID_ADDRESS, nullptr);
        return;
      }
      value.setValue(found->second);
    }
  }
  callback(DL_OK, &value);
}

}  // namespace comm::datalayer
