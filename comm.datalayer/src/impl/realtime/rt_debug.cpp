/*
 * Keeps the configured debug channels, stores each in a file of its own and finds their positions
 * in a buffer's memory map. NodeDebug answers the requests below datalayer/debug and changes the
 * channel list that RTDebug owns, so both work under RTDebug's m_lock. A created or written
 * channel is stored and passed to checkActivateTrigger, which opens the trace files once and
 * switches tracing on for a trigger. findChannels hands out copies with positions filled in, so a
 * buffer works on its own list and needs no lock later.
 */
#include "rt_debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "debug_channel_generated.h"
#include "memory_map_generated.h"

namespace comm::datalayer {

namespace {

constexpr const char* kFolder = "datalayer/debug/";

// Only name, address and trigger flag are stored and shown. Bit offset and size are left out, as
// they depend on the memory map and are filled in by findChannels.
Variant channelValue(const TDebugValue& channel) {
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(CreateDebugChannelDirect(builder, channel.name.c_str(), channel.address.c_str(), channel.isTrigger));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Has to come before GetDebugChannel on data from a request or a file: the flatbuffer accessors
// follow offsets without checking them. A result below zero is a failure.
bool verifiedChannel(const Variant& value) {
  return value.getType() == VariantType::FLATBUFFERS && value.getData() != nullptr &&
         static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyDebugChannelBuffer(v); })) >= 0;
}

std::vector<TDebugValue>::iterator findByName(std::vector<TDebugValue>& list, const std::string& name) {
  return std::find_if(list.begin(), list.end(), [&name](const TDebugValue& c) { return c.name == name; });
}

}  // namespace

// ----------------------------------------------------------------- RTDebug

RTDebug::RTDebug(DatalayerSystem* system)
    : m_tracingOnPath(system != nullptr ? systemOptionsOf(*system).tracingOnPath : kDefaultTracingOn),
      m_traceMarkerPath(system != nullptr ? systemOptionsOf(*system).traceMarkerPath : kDefaultTraceMarker) {
  // The node gets pointers to m_channels and to this object, and registers itself in its
  // constructor.
  m_node = std::make_unique<NodeDebug>(&m_channels, system, this);
}

RTDebug::~RTDebug() {
  // The node goes first: its destructor unregisters the pattern, and its handlers use the lock,
  // the list and the trace files of this object.
  m_node.reset();
  // The exchange leaves -1 behind, the value for a closed file, before the descriptor is closed.
  const int on = m_tracingOn.exchange(-1);
  const int marker = m_traceMarker.exchange(-1);
  if (on >= 0) ::close(on);
  if (marker >= 0) ::close(marker);
}

// Joins the configured channels with one memory map by variable address. The result holds copies,
// so a later change of the configuration does not reach a list already handed out.
std::vector<TDebugValue> RTDebug::findChannels(const Variant& memoryMap) {
  std::vector<TDebugValue> found;
  if (memoryMap.getType() != VariantType::FLATBUFFERS || memoryMap.getData() == nullptr ||
      static_cast<int32_t>(memoryMap.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyMemoryMapBuffer(v); })) < 0) {
    return found;
  }
  const MemoryMap* map = GetMemoryMap(memoryMap.getData());
  if (map->variables() == nullptr) return found;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& channel : m_channels) {
    // A map out of order may hide a variable from the search; it never
    // makes it read elsewhere.
    const Variable* variable = map->variables()->LookupByKey(channel.address.c_str());
    // A channel whose variable is not in this map is left out of this list only; it stays
    // configured and may match another map.
    if (variable == nullptr) continue;
    TDebugValue value = channel;
    value.bitoffset = variable->bitoffset();
    // Longer variables are cut to their first 32 bits: a bitsize of 64 becomes 32, one of 8 stays
    // 8.
    value.bitsize = std::min<uint32_t>(variable->bitsize(), 32);
    found.push_back(std::move(value));
  }
  return found;
}

// Runs with m_lock held by its callers, so it takes m_openLock and must not take m_lock, which is
// not recursive.
void RTDebug::checkActivateTrigger(TDebugValue& channel) {
  {
    std::lock_guard<std::mutex> lock(m_openLock);
    if (!m_opened.load()) {
      m_tracingOn.store(::open(m_tracingOnPath.c_str(), O_WRONLY | O_CLOEXEC), std::memory_order_release);
      m_traceMarker.store(::open(m_traceMarkerPath.c_str(), O_WRONLY | O_CLOEXEC), std::memory_order_release);
      // Set after both open calls whatever they returned, so the files are opened in one attempt.
      // A file that could not be opened keeps the descriptor -1.
      m_opened = true;
    }
  }
  // Writing "1" to tracing_on starts the kernel's trace recording. For a channel that is no
  // trigger the call has only opened the files.
  if (channel.isTrigger) writeTracePiece(m_tracingOn.load(std::memory_order_acquire), "1", 1);
}

DlResult RTDebug::saveConfig() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_node ? m_node->saveChannels() : DlResult(DL_OK);
}

// Replaces the whole channel list and then goes through checkActivateTrigger for each loaded
// channel, so that a loaded trigger switches tracing on just as a created one does.
void RTDebug::loadConfig(const Variant& param) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_node) return;
  m_node->loadChannels(param);
  for (auto& channel : m_channels) checkActivateTrigger(channel);
}

// --------------------------------------------------------------- NodeDebug

NodeDebug::NodeDebug(std::vector<TDebugValue>* channels, DatalayerSystem* system, RTDebug* debug)
    : m_channels(channels), m_system(system), m_debug(debug) {
  // Without a system the node has no provider and no schema: it serves no requests, and saving,
  // deleting and loading end early.
  if (m_system == nullptr) return;
  m_system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_DEBUG_CHANNEL, &m_schema);
  if (m_system->factory() != nullptr) m_provider = m_system->factory()->createProvider("intern");
  if (m_provider != nullptr) m_provider->registerNode(kPattern, this);
}

NodeDebug::~NodeDebug() {
  if (m_provider != nullptr) m_provider->unregisterNode(kPattern);
}

// Gives the part behind the base and its slash: "datalayer/debug/speed" becomes "speed". An
// address without that prefix, such as "datalayer/debug" itself, gives an empty string, which
// matches no channel because empty names are refused.
std::string NodeDebug::getChannelName(const std::string& address) {
  const std::string prefix = std::string(kBase) + "/";
  return address.rfind(prefix, 0) == 0 ? address.substr(prefix.size()) : std::string();
}

namespace {

// A name that may become a file name below datalayer/debug/: the name comes
// from a request and goes into a path.
bool isValidChannelName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool NodeDebug::channelOf(const Variant* data, TDebugValue& channel) const {
  if (data == nullptr || !verifiedChannel(*data)) return false;
  const DebugChannel* table = GetDebugChannel(data->getData());
  // Verification accepts a table whose optional strings are absent, so both are tested before they
  // are read.
  if (table->name() == nullptr || table->address() == nullptr) return false;
  channel = TDebugValue();
  channel.name = table->name()->str();
  channel.address = table->address()->str();
  channel.isTrigger = table->isTrigger();
  return isValidChannelName(channel.name);
}

DlResult NodeDebug::saveChannel(TDebugValue& channel) {
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  // Having no place to store or no usable file name counts as success, so saveChannels reports
  // only failures of the actual save.
  if (helper == nullptr || !isValidChannelName(channel.name)) return DL_OK;
  return helper->save(channelValue(channel), m_schema, kTypeName, kFolder + channel.name);
}

// Takes no lock itself; RTDebug::saveConfig holds m_lock around it.
DlResult NodeDebug::saveChannels() {
  DlResult first = DL_OK;
  for (auto& channel : *m_channels) {
    const DlResult saved = saveChannel(channel);
    if (static_cast<int32_t>(first) >= 0 && static_cast<int32_t>(saved) < 0) first = saved;
  }
  return first;
}

void NodeDebug::deleteChannel(const std::string& name) {
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  if (helper == nullptr || !isValidChannelName(name)) return;
  helper->deleteFile(kFolder + name + ".json");
}

// The caller holds m_lock. Without a persistence helper the present list stays as it is. With a
// helper but without the folder, the list ends up empty.
void NodeDebug::loadChannels(const Variant& param) {
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  if (helper == nullptr) return;
  // Everything is read into this local list first, since the loop further down deletes the files
  // of the channels configured so far.
  std::vector<TDebugValue> loaded;
  if (helper->directoryExists2(param, "datalayer/debug")) {
    PersistenceHelper::FileList files;
    helper->browseDirectory2(param, "datalayer/debug", false, files);
    for (const auto& file : files) {
      // The listing names files of another configuration by their absolute
      // path, which the load refuses: each is loaded by its name in the folder.
      const std::string listed = std::string(kFolder) + file.substr(file.find_last_of('/') + 1);
      Variant data;
      // A file that cannot be loaded or verified is skipped, and the others still load.
      if (static_cast<int32_t>(helper->loadData2(param, listed, m_schema, data)) < 0 || !verifiedChannel(data)) continue;
      const DebugChannel* table = GetDebugChannel(data.getData());
      TDebugValue channel;
      channel.name = table->name() != nullptr ? table->name()->str() : std::string();
      channel.address = table->address() != nullptr ? table->address()->str() : std::string();
      channel.isTrigger = table->isTrigger();
      // A name that is no file name could not be served nor stored again.
      if (isValidChannelName(channel.name)) loaded.push_back(std::move(channel));
    }
  }
  // Removes the files of the previous channels along with their entries. Otherwise a channel that
  // is not in the loaded configuration would leave its file behind.
  while (!m_channels->empty()) {
    deleteChannel(m_channels->front().name);
    m_channels->erase(m_channels->begin());
  }
  *m_channels = std::move(loaded);
}

void NodeDebug::checkActivateTrigger(TDebugValue& channel) {
  if (m_debug != nullptr) m_debug->checkActivateTrigger(channel);
}

void NodeDebug::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  TDebugValue channel;
  if (!channelOf(data, channel)) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_debug->m_lock);
    auto found = findByName(*m_channels, channel.name);
    // Creating a name that exists updates that channel in place, so names stay unique here and
    // findByName has one match.
    if (found != m_channels->end()) {
      found->address = channel.address;
      found->isTrigger = channel.isTrigger;
      saveChannel(*found);
      checkActivateTrigger(*found);
    } else {
      checkActivateTrigger(channel);
      saveChannel(channel);
      // The move comes last, because the trigger check and the save still read the channel.
      m_channels->push_back(std::move(channel));
    }
  }
  callback(DL_OK, data);
}

void NodeDebug::onRemove(const std::string& address, const ResponseCallback& callback) {
  // An address without a channel name gives an empty name, which is not found and ends in
  // DL_INVALID_ADDRESS.
  const std::string name = getChannelName(address);
  {
    std::lock_guard<std::mutex> lock(m_debug->m_lock);
    auto found = findByName(*m_channels, name);
    if (found != m_channels->end()) {
      m_channels->erase(found);
      deleteChannel(name);
      callback(DL_OK, nullptr);
      return;
    }
  }
  callback(DL_INVALID_ADDRESS, nullptr);
}

void NodeDebug::onBrowse(const std::string&, const ResponseCallback& callback) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(m_debug->m_lock);
    for (const auto& channel : *m_channels) names.push_back(channel.name);
  }
  Variant list;
  list.setValue(names);
  callback(DL_OK, &list);
}

void NodeDebug::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  const std::string name = getChannelName(address);
  Variant value;
  {
    std::lock_guard<std::mutex> lock(m_debug->m_lock);
    auto found = findByName(*m_channels, name);
    if (found == m_channels->end()) {
      callback(DL_INVALID_ADDRESS, nullptr);
      return;
    }
    // Builds a copy while the lock is held, so the answer can go out after it is released.
    value = channelValue(*found);
  }
  callback(DL_OK, &value);
}

void NodeDebug::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  TDebugValue written;
  if (!channelOf(data, written)) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  const std::string name = getChannelName(address);
  {
    std::lock_guard<std::mutex> lock(m_debug->m_lock);
    auto found = findByName(*m_channels, name);
    if (found == m_channels->end()) {
      callback(DL_INVALID_ADDRESS, data);
      return;
    }
    // The written value may carry a new name, and the file is named after the channel. The old
    // file is therefore deleted before the name changes: writing "b" to channel "a" removes the
    // file of "a" and stores one for "b".
    deleteChannel(found->name);
    found->name = written.name;
    found->address = written.address;
    found->isTrigger = written.isTrigger;
    saveChannel(*found);
    checkActivateTrigger(*found);
  }
  callback(DL_OK, data);
}

void NodeDebug::onMetadata(const std::string&, const ResponseCallback& callback) { callback(DL_UNSUPPORTED, nullptr); }

}  // namespace comm::datalayer
