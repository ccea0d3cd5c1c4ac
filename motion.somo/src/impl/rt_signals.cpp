/*
 * Keeps the signals in a word store and mirrors their command side into an input memory of the
 * data layer, next to an output memory. initialize() creates the provider and both memories and
 * opens the store. Setting, resetting and querying share one path, which updates a word and its
 * byte within one memory access. terminate() closes the store, waits for calls still inside and
 * then releases everything in reverse order.
 */
#include "motion/somo/rt_signals.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/variant.h"
#include "memory_map_generated.h"
#include "motion/somo/debug_trace.h"
#include "signal_words.h"

namespace motion::somo {

namespace dl = comm::datalayer;

namespace {
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
constexpr const char* BOTH_SIDES =
    "Signal(%d) might be set by both the system function SetSignal as well as the command SetSignal";
}  // namespace

// Describes one byte per signal, so the id is also the byte index: signal_03 has bit offset 24 and
// is data[3]. Both memories use this map.
dl::Variant createMemMap() {
  dl::MemoryMapT map;
  for (std::uint32_t i = 0; i < NR_OF_SIGNALS; ++i) {
    auto variable = std::make_unique<dl::VariableT>();
    char name[16];
    std::snprintf(name, sizeof(name), "signal_%02u", i);
    variable->name = name;
    variable->bitoffset = 8 * i;
    variable->bitsize = 8;
    variable->type = "types/datalayer/uint8";
    map.variables.push_back(std::move(variable));
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(dl::MemoryMap::Pack(builder, &map));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

namespace rt_data {

RtSignals& RtSignals::getInstance() {
  static RtSignals instance;
  return instance;
}

RtSignals::~RtSignals() {
  terminate();
  m_in.reset();
  m_out.reset();
}

// m_out doubles as the mark that initialisation got as far as both memories. A step that fails
// leaves the earlier objects in the members for terminate() to release. That needs m_factory,
// which is why the factory is stored first.
bool RtSignals::initialize(dl::IDataLayerFactory& factory) {
  if (m_out) {
    SOMO_TRACE_ERR("%s", "Already initialized");
    return false;
  }
  m_factory.store(&factory);
  m_provider = factory.createProvider(PROVIDER_CONNECTION);
  if (m_provider == nullptr) {
    SOMO_TRACE_ERR("%s", "Failed to create a provider");
    return false;
  }
  SignalWords::get().clear();
  std::shared_ptr<dl::IMemoryOwner> in;
  std::shared_ptr<dl::IMemoryOwner> out;
  dl::DlResult r = factory.createMemorySync(in, rtDataNodeUri + "signals_in", m_provider, NR_OF_SIGNALS,
                                            dl::MemoryType::Input);
  if (static_cast<int32_t>(r) >= 0) {
    m_in = in;
    r = factory.createMemorySync(out, rtDataNodeUri + "signals_out", m_provider, NR_OF_SIGNALS,
                                 dl::MemoryType::Output);
  }
  if (static_cast<int32_t>(r) < 0) {
    SOMO_TRACE_ERR("createMemorySync failed with: %s", r.toString());
    return false;
  }
  m_out = out;
  // From here the command side may use the store, as it may once the
  // output memory's owner exists.
  m_ready.store(true);
  const dl::Variant map = createMemMap();
  r = m_in->setMemoryMap(map);
  if (static_cast<int32_t>(r) >= 0) r = m_out->setMemoryMap(map);
  if (static_cast<int32_t>(r) < 0) {
    SOMO_TRACE_ERR("setMemoryMap failed with: %s", r.toString());
    return false;
  }
  std::uint8_t* data = nullptr;
  r = m_in->beginAccess(data, 0);
  if (static_cast<int32_t>(r) < 0 || data == nullptr) {
    m_in->endAccess();
    SOMO_TRACE_ERR("fill memory failed with: %s", r.toString());
    return false;
  }
  std::memset(data, 0, NR_OF_SIGNALS);
  m_in->endAccess();
  r = m_provider->start();
  if (static_cast<int32_t>(r) < 0) {
    SOMO_TRACE_ERR("Starting provider failed with: %s", r.toString());
    return false;
  }
  return true;
}

// Does nothing if no factory is stored, as after an earlier terminate(). A failed deletion or stop
// is traced and the remaining steps still run.
void RtSignals::terminate() {
  dl::IDataLayerFactory* factory = m_factory.load();
  if (factory == nullptr) return;
  // The order matters: apply() raises m_inside before it reads m_ready, while this clears m_ready
  // before it reads m_inside. Either the caller finds the store closed or the loop sees the
  // caller, so m_in is not released during an access.
  m_ready.store(false);
  while (m_inside.load() != 0) std::this_thread::yield();
  if (m_out) {
    const dl::DlResult r = factory->deleteMemorySync(m_out);
    if (static_cast<int32_t>(r) < 0) SOMO_TRACE_ERR("Cannot delete output memory: %s", r.toString());
    m_out.reset();
  }
  if (m_in) {
    const dl::DlResult r = factory->deleteMemorySync(m_in);
    if (static_cast<int32_t>(r) < 0) SOMO_TRACE_ERR("Cannot delete input memory: %s", r.toString());
    m_in.reset();
  }
  if (m_provider != nullptr) {
    const dl::DlResult r = m_provider->stop();
    if (static_cast<int32_t>(r) < 0) SOMO_TRACE_ERR("Stopping provider failed with: %s", r.toString());
    delete m_provider;
    m_provider = nullptr;
  }
  m_factory.store(nullptr);
}

// Reads the word store and touches neither memory, so it does not count itself in m_inside.
bool RtSignals::getOutCounter(std::uint32_t id, std::uint8_t& counter) {
  if (!m_ready.load(std::memory_order_acquire)) {
    SOMO_TRACE_ERR("%s", "RtSignals::initialize() not called!");
    return false;
  }
  if (!isValidId(id)) {
    SOMO_TRACE_ERR("wrong id(%d)", static_cast<int>(id));
    return false;
  }
  counter = SignalWords::out(SignalWords::get().load(id));
  return true;
}

// Common path of set(), reset() and get(). isSet must point to a bool for Op::GET; the other
// operations ignore it, and resetIfSet too.
bool RtSignals::apply(std::uint32_t id, Op op, bool* isSet, bool resetIfSet) {
  m_inside.fetch_add(1);
  // Lowers the count on every return path; a missed one would leave terminate() waiting forever.
  struct Leave {
    std::atomic<int>& n;
    ~Leave() { n.fetch_sub(1); }
  } leave{m_inside};
  if (!m_ready.load()) {
    SOMO_TRACE_ERR("%s", "RtSignals::initialize() not called!");
    return false;
  }
  if (!isValidId(id)) {
    SOMO_TRACE_ERR("wrong id(%d)", static_cast<int>(id));
    return false;
  }
  // Access is taken before the word changes, so a refusal leaves word and byte as they were.
  std::uint8_t* data = nullptr;
  if (static_cast<int32_t>(m_in->beginAccess(data, 0)) < 0 || data == nullptr) {
    m_in->endAccess();
    return false;  // nothing changed
  }
  SignalWords& words = SignalWords::get();
  bool bothSides = false;
  switch (op) {
    case Op::SET:
      data[id] = SignalWords::in(words.setIn(id, bothSides));
      if (bothSides) SOMO_TRACE_WARN(BOTH_SIDES, static_cast<int>(id));
      break;
    case Op::RESET:
      data[id] = SignalWords::in(words.resetIn(id));
      break;
    case Op::GET: {
      std::uint16_t w = 0;
      *isSet = words.queryIn(id, resetIfSet, w);
      // A plain query leaves the byte alone; it is rewritten when resetIfSet has consumed a set
      // signal.
      if (*isSet && resetIfSet) data[id] = SignalWords::in(w);
      break;
    }
  }
  m_in->endAccess();
  return true;
}

bool RtSignals::set(std::uint32_t id) { return apply(id, Op::SET, nullptr, false); }
bool RtSignals::reset(std::uint32_t id) { return apply(id, Op::RESET, nullptr, false); }
bool RtSignals::get(std::uint32_t id, bool& isSet, bool resetIfSet) { return apply(id, Op::GET, &isSet, resetIfSet); }

}  // namespace rt_data
}  // namespace motion::somo
