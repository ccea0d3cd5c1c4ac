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

namespace motion::somo {

namespace dl = comm::datalayer;

namespace {
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
constexpr const char* BOTH_SIDES =
    "Signal(%d) might be set by both the system function SetSignal as well as the command SetSignal";

std::uint16_t word(std::uint8_t in, std::uint8_t out) {
  return static_cast<std::uint16_t>(in | (static_cast<std::uint16_t>(out) << 8));
}

// Copies the counters of one side into that side's memory bytes.
void mirror(std::uint8_t* data, bool inputSide) {
  const SignalWords& words = SignalWords::get();
  for (std::uint32_t i = 0; i < NR_OF_SIGNALS; ++i) {
    const std::uint16_t w = words.load(i);
    data[i] = inputSide ? SignalWords::in(w) : SignalWords::out(w);
  }
}
}  // namespace

SignalWords& SignalWords::get() {
  static SignalWords words;
  return words;
}

void SignalWords::clear() {
  for (auto& w : m_words) w.store(0, std::memory_order_release);
}

void SignalWords::put(std::uint32_t id, std::uint8_t in, std::uint8_t out) {
  m_words[id].store(word(in, out), std::memory_order_release);
}

std::uint16_t SignalWords::setIn(std::uint32_t id, bool& bothSides) {
  std::uint16_t old = m_words[id].load(std::memory_order_acquire);
  std::uint16_t next = 0;
  do {
    std::uint8_t n = static_cast<std::uint8_t>(in(old) + 1);
    bothSides = n == out(old);
    if (bothSides) n = static_cast<std::uint8_t>(in(old) + 2);
    next = word(n, out(old));
  } while (!m_words[id].compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
  return next;
}

std::uint16_t SignalWords::setOut(std::uint32_t id, bool& bothSides) {
  std::uint16_t old = m_words[id].load(std::memory_order_acquire);
  std::uint16_t next = 0;
  do {
    std::uint8_t n = static_cast<std::uint8_t>(out(old) + 1);
    bothSides = n == in(old);
    if (bothSides) n = static_cast<std::uint8_t>(n + 1);
    next = word(in(old), n);
  } while (!m_words[id].compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
  return next;
}

std::uint16_t SignalWords::resetIn(std::uint32_t id) {
  std::uint16_t old = m_words[id].load(std::memory_order_acquire);
  std::uint16_t next = 0;
  do {
    next = word(out(old), out(old));
  } while (!m_words[id].compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
  return next;
}

std::uint16_t SignalWords::resetOut(std::uint32_t id) {
  std::uint16_t old = m_words[id].load(std::memory_order_acquire);
  std::uint16_t next = 0;
  do {
    next = word(in(old), in(old));
  } while (!m_words[id].compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
  return next;
}

bool SignalWords::queryIn(std::uint32_t id, bool resetIfSet, std::uint16_t& result) {
  std::uint16_t old = m_words[id].load(std::memory_order_acquire);
  for (;;) {
    const bool isSet = in(old) != out(old);
    if (!isSet || !resetIfSet) {
      result = old;
      return isSet;
    }
    const std::uint16_t next = word(out(old), out(old));
    if (m_words[id].compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire)) {
      result = next;
      return true;
    }
  }
}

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
  const dl::Variant map = createMemMap();
  r = m_in->setMemoryMap(map);
  if (static_cast<int32_t>(r) >= 0) r = m_out->setMemoryMap(map);
  if (static_cast<int32_t>(r) < 0) {
    SOMO_TRACE_ERR("setMemoryMap failed with: %s", r.toString());
    return false;
  }
  SignalWords::get().clear();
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
  m_ready.store(true);
  return true;
}

void RtSignals::terminate() {
  dl::IDataLayerFactory* factory = m_factory.load();
  if (factory == nullptr) return;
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

bool RtSignals::apply(std::uint32_t id, Op op, bool* isSet, bool resetIfSet) {
  m_inside.fetch_add(1);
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
  std::uint8_t* data = nullptr;
  if (static_cast<int32_t>(m_in->beginAccess(data, 0)) < 0 || data == nullptr) {
    m_in->endAccess();
    return false;  // nothing changed
  }
  SignalWords& words = SignalWords::get();
  bool bothSides = false;
  switch (op) {
    case Op::SET:
      words.setIn(id, bothSides);
      if (bothSides) SOMO_TRACE_WARN(BOTH_SIDES, static_cast<int>(id));
      break;
    case Op::RESET:
      words.resetIn(id);
      break;
    case Op::GET: {
      std::uint16_t w = 0;
      *isSet = words.queryIn(id, resetIfSet, w);
      break;
    }
  }
  mirror(data, true);
  m_in->endAccess();
  return true;
}

bool RtSignals::set(std::uint32_t id) { return apply(id, Op::SET, nullptr, false); }
bool RtSignals::reset(std::uint32_t id) { return apply(id, Op::RESET, nullptr, false); }
bool RtSignals::get(std::uint32_t id, bool& isSet, bool resetIfSet) { return apply(id, Op::GET, &isSet, resetIfSet); }

}  // namespace rt_data
}  // namespace motion::somo
