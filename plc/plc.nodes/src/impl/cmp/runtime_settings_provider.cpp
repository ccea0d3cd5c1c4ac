// Runtime settings of the PLC: CPU multicore task groups, symbol settings
// and the asynchronous time-out, each kept in a JSON file of the active
// configuration. Without the persistence service writes answer
// DL_RESOURCE_UNAVAILABLE, the symbol settings read as held in memory and
// the time-out as the default.
#include "plc/cmp/datalayer/runtime_settings_provider.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include <flatbuffers/flatbuffers.h>

#include "async_timeout_settings_generated.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/system/plc_status.h"
#include "symbol_settings_generated.h"
#include "sys_cpu_multicore_generated.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// The trailing slash matters: loadSchemas() appends bare file names to bundleRootPath() plus this
// path.
constexpr const char* BFBS_PATH_TREE = "/bfbs/plc/cmp/datalayer/";
constexpr const char* TYPE_MULTICORE = "types/plc/sys-cpu-multicore";
constexpr const char* TYPE_SYMBOL_SETTINGS = "types/plc/symbol-settings";
constexpr const char* TYPE_TIMEOUT = "types/plc/async-timeout-settings";
// Used when there is no time-out file or no persistence service to look for one; a file that
// exists but cannot be used does not bring it back.
constexpr uint64_t DEFAULT_TIMEOUT_MS = 30000;

// Loads the atomic pointer afresh on every call, so a caller keeps the result in a local and works
// with that one. It may be null, and callers also test the function entries they need before
// calling through them.
const PersistenceHelperItf* persistence() { return CmpDataLayer::instance().m_persistence.load(); }

// A FlatBuffers value that is at least a root offset and a table start
// inside its buffer.
bool framed(const Variant& value) {
  // Type and size come first: reading the root offset below needs four bytes in the buffer, and
  // the minimum of 12 guarantees them.
  if (value.getType() != VariantType::FLATBUFFERS || value.getSize() < 12) return false;
  const auto* data = static_cast<const uint8_t*>(value.getData());
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(data);
  // The root offset counts from the start of the buffer. In a buffer of 16 bytes an offset of 15
  // passes and 16 is refused.
  return root < value.getSize();
}

// Gives null for a wrong type, a short buffer or a table that fails verification, so callers need
// just one null test. The returned table is a view into the buffer of the value, not a copy, and
// must not be used once that buffer is gone.
template <typename Table>
const Table* verified(const Variant& value) {
  if (!framed(value)) return nullptr;
  const auto* data = static_cast<const uint8_t*>(value.getData());
  flatbuffers::Verifier verifier(data, value.getSize());
  // The null identifier means that no file identifier is checked, only the structure of the table.
  if (!verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<Table>(data);
}

Variant toVariant(flatbuffers::FlatBufferBuilder& builder) {
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// Joins the parts with dots: taskgroup "a", n 3 and word "b" give "a.3.b".
std::string groupKey(const std::string& taskgroup, uint32_t n, const std::string& word) {
  return taskgroup + "." + std::to_string(n) + "." + word;
}

// Task group n (1 to 5) of a multicore table.
std::unique_ptr<fbs::TaskGroupT>& groupOf(fbs::SysCpuMultiCoreT& table, uint32_t n) {
  // Group numbers start at 1 and the array at 0, so n = 5 picks groups[4]. There is no range
  // check; n must be 1 to 5. The result is a reference to the owning pointer, so assigning to it
  // replaces the group inside the table.
  std::unique_ptr<fbs::TaskGroupT>* groups[5] = {&table.taskgroup1, &table.taskgroup2, &table.taskgroup3,
                                                 &table.taskgroup4, &table.taskgroup5};
  return *groups[n - 1];
}

std::unique_ptr<fbs::TaskGroupT> makeGroup(const std::string& name, int32_t option, int32_t coreset) {
  auto group = std::make_unique<fbs::TaskGroupT>();
  group->name = name;
  group->option = option;
  group->coreset = coreset;
  return group;
}

void setDefaultGroups(fbs::SysCpuMultiCoreT& table) {
  const char* names[] = {"System", "IEC-Tasks", "Communication", "Visualization", "Asynchronous Operations"};
  // Group 2 gets option 514, the other four get 2, and each of the five gets core 2.
  for (uint32_t n = 1; n <= 5; ++n) groupOf(table, n) = makeGroup(names[n - 1], n == 2 ? 514 : 2, 2);
}

}  // namespace

namespace {
std::atomic<RuntimeSettingsProvider*> s_instance{nullptr};
}  // namespace

// Made by the first call of instance(); deletes the provider at exit and
// clears the pointer.
struct RuntimeSettingsProviderGuard {
  // The pointer is stored only after the constructor has finished, so s_instance never shows a
  // half-built provider.
  RuntimeSettingsProviderGuard() { s_instance.store(new RuntimeSettingsProvider()); }
  // The exchange clears the pointer before the delete runs, so it is already null while the
  // provider is being destroyed.
  ~RuntimeSettingsProviderGuard() { delete s_instance.exchange(nullptr); }
};

RuntimeSettingsProvider& RuntimeSettingsProvider::instance() {
  // A function-local guard: the first call makes it, and so the provider,
  // once, also when two threads call first at the same time.
  static RuntimeSettingsProviderGuard guard;
  return *s_instance.load();
}

// The schemas come first because the symbol and time-out loads pass them to the persistence
// service. Nothing called from here may use RuntimeSettingsProvider::instance(): its static guard
// is still being built at this point, and entering it again from the same thread is undefined.
RuntimeSettingsProvider::RuntimeSettingsProvider() {
  loadSchemas();
  loadCpuMulticoreConfig();
  loadSymbolSetting();
  loadAsyncTimeoutSettingsConfig();
}

void RuntimeSettingsProvider::loadSchemas() {
  const std::string root = CmpDataLayer::instance().bundleRootPath() + BFBS_PATH_TREE;
  auto read = [&](const char* file, Variant& into) {
    std::ifstream in(root + file, std::ios::binary);
    // A schema file that cannot be opened leaves its variant untouched, and the remaining files
    // are still read.
    if (!in) return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    into.setFlatbuffers(bytes.data(), bytes.size());
  };
  std::lock_guard<std::mutex> lock(m_mutex);
  read("sys_cpu_multicore.bfbs", m_multicoreSchema);
  read("symbol_settings.bfbs", m_symbolSettingsSchema);
  read("async_timeout_settings.bfbs", m_timeoutSchema);
}

// ---------------------------------------------------------------- multicore

void RuntimeSettingsProvider::loadCpuMulticoreConfig() {
  PLC_NODES_TRACE_MESSAGE("Loading config!");
  const CmpDataLayer& cmp = CmpDataLayer::instance();
  const char* component = m_settingsComponent.c_str();
  // Everything is collected in a local table, so m_multicore keeps its old content until the new
  // one is complete.
  fbs::SysCpuMultiCoreT read;
  bool complete = true;
  for (uint32_t n = 1; n <= 5 && complete; ++n) {
    fbs::TaskGroupT group;
    std::string coreset;
    // A result other than 0 means the value was not read. The first such failure ends the loop.
    if (cmp.getPlcSettgStringValue(component, groupKey(m_keyTaskgroup, n, m_keyName).c_str(), group.name) != 0) {
      complete = false;
      break;
    }
    PLC_NODES_TRACE_MESSAGE("Read name for taskgroup %i: %s", static_cast<int>(n), group.name.c_str());
    if (cmp.getPlcSettgIntValue(component, groupKey(m_keyTaskgroup, n, m_keyOption).c_str(), group.option) != 0) {
      complete = false;
      break;
    }
    PLC_NODES_TRACE_MESSAGE("Read option for taskgroup %i: %i", static_cast<int>(n), group.option);
    if (cmp.getPlcSettgStringValue(component, groupKey(m_keyTaskgroup, n, m_keyCoreset).c_str(), coreset) != 0) {
      complete = false;
      break;
    }
    PLC_NODES_TRACE_MESSAGE("Read coreset for taskgroup %i: %s", static_cast<int>(n), coreset.c_str());
    // "{<core>}": the core is the second character; a text too short to
    // hold one gives core 0.
    group.coreset = coreset.size() >= 2 ? coreset[1] - '0' : 0;
    groupOf(read, n) = std::make_unique<fbs::TaskGroupT>(group);
  }
  // All or nothing: if group 3 cannot be read, groups 1 and 2 are replaced by their defaults too,
  // so read settings and defaults are never mixed among the groups.
  if (!complete) {
    PLC_NODES_TRACE_ERROR("Reading settings not successful, using default...");
    setDefaultGroups(read);
  }
  std::string cores;
  read.ieccoreset.clear();
  const bool coresRead = cmp.getPlcSettgStringValue(component, m_keyIecCoreset.c_str(), cores) == 0;
  // The list of cores is taken from the settings only when the groups were complete as well;
  // otherwise the default of four cores goes with the default groups.
  if (coresRead && complete) {
    // Skips to the first digit, then collects digits and passes over separators: "{0,1,3}" gives
    // 0, 1, 3. A text without digits leaves the list empty.
    const size_t first = cores.find_first_of("0123456789");
    for (size_t i = first; first != std::string::npos && i < cores.size(); ++i)
      if (std::isdigit(static_cast<unsigned char>(cores[i]))) read.ieccoreset.push_back(cores[i] - '0');
  } else {
    read.ieccoreset = {0, 1, 2, 3};
  }
  PLC_NODES_TRACE_MESSAGE("Set up the variable...");
  // The lock covers only the move, so readers of m_multicore do not wait for the settings to be
  // read.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_multicore = std::move(read);
}

// Hands out a copy made under the lock, so callers can pack or change it without holding m_mutex.
// The mutex is not recursive: do not call this with it held.
fbs::SysCpuMultiCoreT RuntimeSettingsProvider::currentMulticore() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_multicore;
}

Variant RuntimeSettingsProvider::packMulticore(const fbs::SysCpuMultiCoreT& setting) const {
  flatbuffers::FlatBufferBuilder builder;
  // Pack only builds the table; the buffer may be fetched from the builder only after Finish has
  // written the root offset.
  builder.Finish(fbs::SysCpuMultiCore::Pack(builder, &setting));
  return toVariant(builder);
}

void RuntimeSettingsProvider::onReadSysCpuMulticore(const std::string&, const Variant*, const ResponseCallback& callback) {
  // Answers from memory. Unlike the reads of the symbol settings and the time-out, this one does
  // not reload anything first.
  const Variant value = packMulticore(currentMulticore());
  callback(comm::datalayer::DL_OK, &value);
}

// Stores a changed core in the PLC settings and takes it over into current. Only the core is
// compared and written; a different name or option in requested has no effect. An unchanged core
// returns 0 without touching the settings.
uint32_t RuntimeSettingsProvider::setTaskgroupCoreset(fbs::TaskGroupT& current, fbs::TaskGroupT requested,
                                                      uint32_t group, uint64_t coreCount) {
  if (requested.coreset == current.coreset) return 0;
  // The cast through uint32_t lets one comparison catch negative cores too: -1 becomes 4294967295.
  // With a coreCount of 4, cores 0 to 3 pass and 4 is refused. A refused core returns 0 and leaves
  // current as it is, so the caller goes on with the next group.
  if (static_cast<uint64_t>(static_cast<uint32_t>(requested.coreset)) >= coreCount) {
    PLC_NODES_TRACE_ERROR("Core not available. Last core: %i, tried to assign to core: %i", static_cast<int>(coreCount),
                          requested.coreset);
    return 0;
  }
  const std::string text = "{" + std::to_string(requested.coreset) + "}";
  const uint32_t result =
      CmpDataLayer::instance().setPlcSettgStringValue(m_settingsComponent.c_str(), groupKey(m_keyTaskgroup, group, m_keyCoreset).c_str(), text);
  // Memory follows the settings only after a successful write, so a failed one leaves the old core
  // in current.
  if (result == 0) current.coreset = requested.coreset;
  return result;
}

void RuntimeSettingsProvider::onWriteSysCpuMulticore(const std::string&, const Variant* data,
                                                     const ResponseCallback& callback) {
  const fbs::SysCpuMultiCore* written = data != nullptr ? verified<fbs::SysCpuMultiCore>(*data) : nullptr;
  if (written == nullptr) {
    PLC_NODES_TRACE_ERROR("Settings tried to write invalid value");
    callback(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  fbs::SysCpuMultiCoreT unpacked;
  written->UnPackTo(&unpacked);
  // Works on a copy of the held table, into which only accepted cores are merged. Names, options
  // and the ieccoreset list therefore stay as held, whatever the client wrote.
  fbs::SysCpuMultiCoreT current = currentMulticore();
  const uint64_t coreCount = current.ieccoreset.size();
  // Group 2 is left out, so a core written for it is ignored.
  for (uint32_t n : {1u, 3u, 4u, 5u}) {
    std::unique_ptr<fbs::TaskGroupT>& held = groupOf(current, n);
    fbs::TaskGroupT copy = held ? *held : fbs::TaskGroupT();
    // A written table without this group leaves its core as it is.
    const std::unique_ptr<fbs::TaskGroupT>& written = groupOf(unpacked, n);
    const uint32_t r = setTaskgroupCoreset(copy, written ? *written : copy, n, coreCount);
    const char* text = plc::system::rtsResultToString(r);
    switch (n) {
      case 1: PLC_NODES_TRACE_MESSAGE("Taskgroup1 result: %s", text); break;
      case 3: PLC_NODES_TRACE_MESSAGE("Taskgroup3 result: %s", text); break;
      case 4: PLC_NODES_TRACE_MESSAGE("Taskgroup4 result: %s", text); break;
      default: PLC_NODES_TRACE_MESSAGE("Taskgroup5 result: %s", text); break;
    }
    if (held) *held = copy;
  }
  {
    // The inner block releases the mutex before saveSysCpuMulticoreConfig(), which locks it again
    // and would otherwise block on itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_multicore = current;
  }
  PLC_NODES_TRACE_MESSAGE("Going to save config...");
  // Memory and PLC settings are already updated here, so the answer reports how saving the file
  // went, not the result of each group, which is only traced.
  callback(saveSysCpuMulticoreConfig(), nullptr);
}

DlResult RuntimeSettingsProvider::saveSysCpuMulticoreConfig() {
  PLC_NODES_TRACE_MESSAGE("Saving config!");
  const PersistenceHelperItf* pst = persistence();
  if (pst == nullptr || pst->PST_saveDataType == nullptr) return comm::datalayer::DL_RESOURCE_UNAVAILABLE;
  // Packs what m_multicore holds at this moment; callers must store their new table there before
  // they save.
  const Variant value = packMulticore(currentMulticore());
  Variant schema;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The schema is copied under the lock, and the call to the persistence service below runs
    // without it.
    schema = m_multicoreSchema;
  }
  const std::string type = TYPE_MULTICORE;
  const DlResult result = pst->PST_saveDataType(pst->handle, &value, &schema, &type, &m_multicoreFile);
  // Result codes with the highest bit set count as failures: 0x80000001 is negative as int32_t,
  // while 0 and small positive codes are not.
  if (static_cast<int32_t>(result) < 0)
    PLC_NODES_TRACE_ERROR("Saving sys cpu multicore settings was not successful: %d", static_cast<int>(static_cast<uint32_t>(result)));
  return result;
}

// Takes over the multicore table from the given configuration. With a usable file there, the table
// replaces m_multicore and is saved again; without a file, the table is rebuilt from the PLC
// settings.
DlResult RuntimeSettingsProvider::loadAndSaveSysCpuMulticoreConfigFromJson(const Variant& configuration) {
  const PersistenceHelperItf* pst = persistence();
  if (pst == nullptr || pst->PST_fileExists2 == nullptr || pst->PST_loadDataType2 == nullptr)
    return comm::datalayer::DL_RESOURCE_UNAVAILABLE;
  if (!pst->PST_fileExists2(pst->handle, &configuration, &m_multicoreFile)) {
    loadCpuMulticoreConfig();
    return comm::datalayer::DL_OK;
  }
  Variant value;
  Variant schema;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    schema = m_multicoreSchema;
  }
  const DlResult loaded = pst->PST_loadDataType2(pst->handle, &configuration, &m_multicoreFile, &value, &schema);
  // The load result is tested first, so value is looked at only after a load that did not fail.
  const fbs::SysCpuMultiCore* stored = static_cast<int32_t>(loaded) < 0 ? nullptr : verified<fbs::SysCpuMultiCore>(value);
  // A file that cannot be loaded or verified leaves the held table unchanged, and nothing is
  // saved.
  if (stored == nullptr) return comm::datalayer::DL_OK;
  PLC_NODES_TRACE_MESSAGE("Unpack SysCpuMultiCore.");
  fbs::SysCpuMultiCoreT unpacked;
  // Copies the content out of value, so the table moved into m_multicore does not depend on the
  // loaded buffer.
  stored->UnPackTo(&unpacked);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_multicore = std::move(unpacked);
  }
  // The save takes no configuration argument, unlike the load above; only the file name is the
  // same.
  return saveSysCpuMulticoreConfig();
}

// --------------------------------------------------------- symbol settings

VariantType RuntimeSettingsProvider::getSymbolSettingsEnumRepresentation() const {
  // Looks at the value in memory without reloading the file. Only 0 selects FLATBUFFERS.
  return m_enumRepresentation.load() == 0 ? VariantType::FLATBUFFERS : VariantType::UNKNOWN;
}

// Only the value 1 gives false; 0 and other values give true.
bool RuntimeSettingsProvider::getArrayDisplayNameSetting() const { return m_arrayDisplayName.load() != 1; }

void RuntimeSettingsProvider::loadSymbolSetting() {
  const PersistenceHelperItf* pst = persistence();
  // Each early return in this method leaves both held values as they were, so a missing service,
  // file or valid table never resets them.
  if (pst == nullptr || pst->PST_fileExists == nullptr || pst->PST_loadData == nullptr) return;
  if (!pst->PST_fileExists(pst->handle, &m_symbolSettingsFile)) return;
  // Loaded once by the constructor and only read afterwards.
  Variant schema = m_symbolSettingsSchema;
  Variant value;
  // PST_loadData takes the schema before the value, while PST_loadDataType2 takes the value before
  // the schema. Both are variants, so mind the order when changing either call.
  const DlResult loaded = pst->PST_loadData(pst->handle, &m_symbolSettingsFile, &schema, &value);
  const fbs::SymbolSettings* stored = static_cast<int32_t>(loaded) < 0 ? nullptr : verified<fbs::SymbolSettings>(value);
  if (stored == nullptr) return;
  PLC_NODES_TRACE_MESSAGE("Symbol settings loaded from %s", m_symbolSettingsFile.c_str());
  m_enumRepresentation.store(stored->enumRepresentation());
  m_arrayDisplayName.store(stored->arrayDisplayName());
}

void RuntimeSettingsProvider::onReadSymbolSettings(const std::string&, const Variant*, const ResponseCallback& callback) {
  // Reloading first lets the answer show what the file holds now; if that fails, it shows the
  // values last held.
  loadSymbolSetting();
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(fbs::CreateSymbolSettings(builder, m_enumRepresentation.load(), m_arrayDisplayName.load()));
  const Variant value = toVariant(builder);
  callback(comm::datalayer::DL_OK, &value);
}

void RuntimeSettingsProvider::onWriteSymbolSettings(const std::string&, const Variant* data,
                                                    const ResponseCallback& callback) {
  const fbs::SymbolSettings* written = data != nullptr ? verified<fbs::SymbolSettings>(*data) : nullptr;
  if (written == nullptr) {
    // The answer's code is the refusal.
    callback(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  const PersistenceHelperItf* pst = persistence();
  if (pst == nullptr || pst->PST_saveDataType == nullptr) {
    callback(comm::datalayer::DL_RESOURCE_UNAVAILABLE, nullptr);
    return;
  }
  PLC_NODES_TRACE_ERROR("Saving config!");
  flatbuffers::FlatBufferBuilder builder;
  // Builds a fresh table from the two fields, so the saved buffer holds just these and not the
  // client's own bytes. The held values are not set here; they follow when loadSymbolSetting()
  // next runs, as it does on each read.
  builder.Finish(fbs::CreateSymbolSettings(builder, written->enumRepresentation(), written->arrayDisplayName()));
  const Variant value = toVariant(builder);
  // Loaded once by the constructor and only read afterwards.
  Variant schema = m_symbolSettingsSchema;
  const std::string type = TYPE_SYMBOL_SETTINGS;
  const DlResult result = pst->PST_saveDataType(pst->handle, &value, &schema, &type, &m_symbolSettingsFile);
  if (static_cast<int32_t>(result) < 0) {
    PLC_NODES_TRACE_ERROR("Saving symbol settings was not successful: %d", static_cast<int>(static_cast<uint32_t>(result)));
    // The client gets one general code; the code from the persistence service appears only in the
    // trace.
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  // A successful write answers with the value that was saved, not just with a code.
  callback(comm::datalayer::DL_OK, &value);
}

// -------------------------------------------------------------- time-out

uint64_t RuntimeSettingsProvider::getAsyncTimeoutSettings() {
  // Each call goes back to the file, so a changed time-out is seen without a restart, at the cost
  // of a file access per call.
  loadAsyncTimeoutSettingsConfig();
  return m_asyncTimeout.load();
}

void RuntimeSettingsProvider::loadAsyncTimeoutSettingsConfig() {
  const PersistenceHelperItf* pst = persistence();
  // Without the persistence service there is no file either.
  if (pst == nullptr || pst->PST_fileExists == nullptr || pst->PST_loadData == nullptr ||
      !pst->PST_fileExists(pst->handle, &m_timeoutFile)) {
    PLC_NODES_TRACE_MESSAGE("File to async timeout settings not found: %s...", m_timeoutFile.c_str());
    PLC_NODES_TRACE_ERROR("Load defined default value");
    // A missing file resets the time-out to 30000 even if another value was held before, for
    // example after the file was removed.
    m_asyncTimeout.store(DEFAULT_TIMEOUT_MS);
    return;
  }
  // Loaded once by the constructor and only read afterwards.
  Variant schema = m_timeoutSchema;
  Variant value;
  const DlResult loaded = pst->PST_loadData(pst->handle, &m_timeoutFile, &schema, &value);
  const fbs::AsyncTimeoutSettings* stored = static_cast<int32_t>(loaded) < 0 ? nullptr : verified<fbs::AsyncTimeoutSettings>(value);
  // Zero is accepted, negative values are not. Here the time-out last held stays in force, in
  // contrast to the missing file above, which brings the default.
  if (stored == nullptr || stored->timeout() < 0) {
    PLC_NODES_TRACE_MESSAGE("No Timeout settings to read...");
    return;
  }
  PLC_NODES_TRACE_MESSAGE("Unpack AsyncInfo from: %s.", m_timeoutFile.c_str());
  // The test for negative values must come before this cast: -1 would turn into
  // 18446744073709551615.
  m_asyncTimeout.store(static_cast<uint64_t>(stored->timeout()));
}

void RuntimeSettingsProvider::onReadAsyncTimeoutSettings(const std::string&, const Variant*,
                                                         const ResponseCallback& callback) {
  loadAsyncTimeoutSettingsConfig();
  flatbuffers::FlatBufferBuilder builder;
  // The table field is signed, the held value unsigned. Values loaded from a file came from a
  // non-negative int64_t, so they convert back unchanged.
  builder.Finish(fbs::CreateAsyncTimeoutSettings(builder, static_cast<int64_t>(m_asyncTimeout.load())));
  const Variant value = toVariant(builder);
  callback(comm::datalayer::DL_OK, &value);
}

void RuntimeSettingsProvider::onWriteAsyncTimeoutSettings(const std::string&, const Variant* data,
                                                          const ResponseCallback& callback) {
  const fbs::AsyncTimeoutSettings* written = data != nullptr ? verified<fbs::AsyncTimeoutSettings>(*data) : nullptr;
  // The same limit as on loading, so a value accepted here is not rejected when the file is read
  // back.
  if (written == nullptr || written->timeout() < 0) {
    // The answer's code is the refusal.
    callback(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  const PersistenceHelperItf* pst = persistence();
  if (pst == nullptr || pst->PST_saveDataType == nullptr) {
    callback(comm::datalayer::DL_RESOURCE_UNAVAILABLE, nullptr);
    return;
  }
  PLC_NODES_TRACE_ERROR("Saving config!");
  flatbuffers::FlatBufferBuilder builder;
  // Only the table for the file is built here. m_asyncTimeout gets the new value when
  // loadAsyncTimeoutSettingsConfig() next reads the file, which both the getter and the read
  // handler do first.
  builder.Finish(fbs::CreateAsyncTimeoutSettings(builder, written->timeout()));
  const Variant value = toVariant(builder);
  // Loaded once by the constructor and only read afterwards.
  Variant schema = m_timeoutSchema;
  const std::string type = TYPE_TIMEOUT;
  (void)pst->PST_saveDataType(pst->handle, &value, &schema, &type, &m_timeoutFile);
  callback(comm::datalayer::DL_OK, &value);
}

}  // namespace plc::cmp::datalayer
