/*
 * Builds a complete environment for each driver test and takes it down again, and turns compact
 * test descriptions into the raw structures the driver consumes. SetUp starts the data-layer
 * system and provider, points the driver at their factory, then starts the runtime and loads the
 * component; TearDown undoes this starting from the driver. The configuration and mapping builders
 * hand out raw pointers into their own containers, so each container is filled in an order that
 * keeps those pointers valid. Memories opened or created through the fixture are recorded in it,
 * so a test need not release them.
 */
#include "test_support.h"

#include <flatbuffers/flatbuffers.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "memory_map_generated.h"
#include "plc/runtime/plc_component.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"
#include "testing/temp_folder.h"

namespace plc::cmp::datalayer::test {

namespace dl = comm::datalayer;

dl::Variant makeMap(uint32_t revision, const std::vector<MapVariable>& variables) {
  dl::MemoryMapT map;
  map.revision = revision;
  for (const auto& v : variables) {
    auto variable = std::make_unique<dl::VariableT>();
    variable->name = v.name;
    variable->bitoffset = v.bitoffset;
    variable->bitsize = v.bitsize;
    variable->type = v.type;
    map.variables.push_back(std::move(variable));
  }
  // The stored order is by name, not the order passed in: variables "b", "a" come back from
  // readMap as "a", "b", each with its own offset. Equal names keep their given order.
  std::stable_sort(map.variables.begin(), map.variables.end(),
                   [](const auto& a, const auto& b) { return a->name < b->name; });
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(dl::MemoryMap::Pack(builder, &map));
  dl::Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// On false, out is untouched. The verifier must run before GetRoot, which does no bounds checks of
// its own.
bool readMap(const dl::Variant& map, ReadMap& out) {
  if (map.getType() != dl::VariantType::FLATBUFFERS || map.getSize() == 0) return false;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(map.getData()), map.getSize());
  if (!dl::VerifyMemoryMapBuffer(verifier)) return false;
  const auto* m = flatbuffers::GetRoot<dl::MemoryMap>(map.getData());
  out.revision = m->revision();
  out.variables.clear();
  // A map without a variables vector still counts as readable and gives an empty list, which is
  // why useMemory also tests for emptiness.
  if (m->variables() != nullptr)
    for (const auto* v : *m->variables())
      out.variables.push_back(
          MapVariable{v->name()->str(), v->bitoffset(), v->bitsize(), v->type() != nullptr ? v->type()->str() : ""});
  return true;
}

HandConfig::HandConfig(const std::vector<Conn>& connectors) {
  // Both outer vectors get their final size here, because pFather and pParameterList point into
  // them and growth would leave those pointers dangling.
  m_connectors.resize(connectors.size());
  m_params.resize(connectors.size());
  for (size_t i = 0; i < connectors.size(); ++i) {
    const Conn& c = connectors[i];
    auto& params = m_params[i];
    for (const Param& p : c.params) {
      void* value = nullptr;
      if (!p.nullValue) {
        // Strings take their length plus the terminator. Numbers always take 8 bytes, lowest byte
        // first, whatever their bit size: 258 is stored as 02 01 followed by six zeros.
        std::vector<uint8_t> bytes(p.isString ? p.text.size() + 1 : 8, 0);
        if (p.isString)
          std::memcpy(bytes.data(), p.text.c_str(), p.text.size() + 1);
        else
          for (int b = 0; b < 8; ++b) bytes[static_cast<size_t>(b)] = static_cast<uint8_t>(p.value >> (8 * b));
        // Adding to the end of a deque does not move its existing elements, so value pointers
        // handed out earlier stay valid.
        m_values.push_back(std::move(bytes));
        value = m_values.back().data();
      }
      params.push_back(IoConfigParameter{p.id, 0, value, p.type, p.bits, p.flags, nullptr});
    }
    IoConfigConnector& out = m_connectors[i];
    out = IoConfigConnector{};
    out.wType = c.type;
    out.nCountParameter = static_cast<RTS_I32>(params.size());
    // Taken only after the last push_back, since a growing params would move its elements.
    out.pParameterList = params.empty() ? nullptr : params.data();
    // A negative parent means no father. A parent may stand later in the list than its child, as
    // all elements already exist.
    out.pFather = c.parent >= 0 ? &m_connectors[static_cast<size_t>(c.parent)] : nullptr;
  }
}

// Returns the first parameter with this id, or null. addTask stores the result unchecked, so an
// unknown id yields a channel with a null parameter.
IoConfigParameter* HandConfig::param(size_t connector, RTS_UI32 id) {
  for (auto& p : m_params[connector])
    if (p.dwParameterId == id) return &p;
  return nullptr;
}

// Groups channels by connector in order of first appearance: channels on connectors 2, 0, 2 give a
// map for 2 with two channels, then one for 0 with one. The maps point into config, which must
// outlive this object.
void HandMapping::addTask(RTS_UI16 type, HandConfig& config, const std::vector<Channel>& channels) {
  std::vector<size_t> order;
  for (const auto& c : channels)
    if (std::find(order.begin(), order.end(), c.connector) == order.end()) order.push_back(c.connector);
  std::vector<IoConfigConnectorMap> maps;
  for (size_t connector : order) {
    std::vector<IoConfigChannelMap> list;
    for (const auto& c : channels)
      if (c.connector == connector)
        list.push_back(IoConfigChannelMap{config.param(c.connector, c.parameter), c.iec, c.parameterBit, c.iecBit,
                                          c.bits, 0, nullptr});
    // The list moves to its final place before its address is taken.
    m_channelMaps.push_back(std::move(list));
    auto& stored = m_channelMaps.back();
    maps.push_back(
        IoConfigConnectorMap{&config.at(connector), 0, static_cast<RTS_UI32>(stored.size()), 0, stored.data()});
  }
  m_connectorMaps.push_back(std::move(maps));
  auto& stored = m_connectorMaps.back();
  // The task id is its index. This container is a vector, so a pointer from list() is stale after
  // another addTask.
  m_taskMaps.push_back(IoConfigTaskMap{static_cast<RTS_UI32>(m_taskMaps.size()), type,
                                       static_cast<RTS_UI16>(stored.size()), stored.data()});
}

void IoDrvTest::SetUp() {
  std::string tmpl = testing_support::tempPattern("plc_iodrv_test_XXXXXX");
  // mkdtemp rewrites the pattern in place, so base is copied only afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  base = tmpl;
  plcrt::Sim::reset();
  dl::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  testing_support::setPersistenceFolder(base + "/dl", base + "/shared");
  system = std::make_unique<dl::DatalayerSystem>(base + "/dl", options);
  system->start(true);
  provider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->start(), dl::DL_OK);
  driver().setDataLayerFactory(system->factory());
  driver().setScanPeriodMs(10);
  // TearDown restores the scan period but not this wait, so a value changed by an earlier test is
  // reset here.
  driver().setWaitTimeMs(200);
  plcrt::Sim::setMode(plcrt::Mode::Step);
  plcrt::Sim::setFileRoot(base);
  const std::string config = base + "/plc.cfg";
  {
    FILE* f = std::fopen(config.c_str(), "w");
    if (f != nullptr) std::fclose(f);
  }
  ASSERT_EQ(plcrt::Sim::start(config), ERR_OK);
  RTS_RESULT result = ERR_FAILED;
  component = CMLoadComponent3("plc_iodrv_nodes", testing_support::buildPath(PLC_IODRV_LIBRARY), 0, &result);
  ASSERT_EQ(result, ERR_OK) << plcrt::Sim::lastLoadError();
  ASSERT_EQ(CMInitComponent(component), ERR_OK);
  // Drops the entries of startup, so tests see only what they cause themselves.
  plcrt::Sim::clearLogRecord();
}

// Runs even when an assertion stopped SetUp halfway, hence the checks on provider and system. The
// driver lets go of its configuration first, and users are closed before the owners' memories are
// deleted.
void IoDrvTest::TearDown() {
  driver().resetIoConfig();
  if (CMGetCurrentHook() != 0) PlcExitAsync();
  plcrt::Sim::reset();
  for (auto& u : users) system->factory()->closeMemory(u);
  for (auto& o : owners) system->factory()->deleteMemorySync(o);
  users.clear();
  owners.clear();
  // The driver is a singleton that outlives the fixture, so it must drop the factory before the
  // system is destroyed.
  driver().setDataLayerFactory(nullptr);
  driver().setScanPeriodMs(100);
  if (provider != nullptr) {
    provider->stop();
    delete provider;
    provider = nullptr;
  }
  if (system) system->stop(false);
  system.reset();
  std::error_code ec;
  // With the error code this does not throw; a leftover folder does not fail the test.
  std::filesystem::remove_all(base, ec);
}

PlcIoDrvItf* IoDrvTest::itf() {
  RTS_RESULT r = ERR_FAILED;
  auto* base = static_cast<PlcIoDrvBase*>(CMCreateInstance(CMPID_PLC_IODRV_NODES, &r));
  // Both null and the invalid handle are ruled out before the call through the pointer.
  if (base == nullptr || base == RTS_INVALID_HANDLE) return nullptr;
  return static_cast<PlcIoDrvItf*>(base->QueryInterface(base, PLC_ITFID_IODRV, &r));
}

RTS_HANDLE IoDrvTest::handle() {
  RTS_RESULT r = ERR_FAILED;
  return CMCreateInstance(CMPID_PLC_IODRV_NODES, &r);
}

std::vector<std::string> IoDrvTest::logTexts() const {
  std::vector<std::string> out;
  for (const auto& e : plcrt::Sim::logRecord())
    if (e.cmpId == CMPID_PLC_IODRV_NODES) out.push_back(e.text);
  return out;
}

bool IoDrvTest::logged(const std::string& part) const { return loggedCount(part) > 0; }

// Counts entries, not occurrences: a text containing the part twice adds one.
size_t IoDrvTest::loggedCount(const std::string& part) const {
  size_t n = 0;
  for (const auto& t : logTexts())
    if (t.find(part) != std::string::npos) ++n;
  return n;
}

plcrt::LogRecord IoDrvTest::logEntry(const std::string& part) const {
  for (const auto& e : plcrt::Sim::logRecord())
    if (e.cmpId == CMPID_PLC_IODRV_NODES && e.text.find(part) != std::string::npos) return e;
  // Without a match the text is empty, which tells callers that nothing was found.
  return plcrt::LogRecord{0, -1, 0xFFFFFFFFu, ""};
}

std::shared_ptr<dl::IMemoryOwner> IoDrvTest::ownMemory(const std::string& address, uint64_t size, dl::MemoryType type,
                                                       const dl::Variant& map) {
  std::shared_ptr<dl::IMemoryOwner> owner;
  EXPECT_EQ(system->factory()->createMemorySync(owner, address, provider, size, type), dl::DL_OK) << address;
  // A function returning a value cannot use ASSERT, so a failure is recorded and callers receive
  // null.
  if (!owner) return owner;
  EXPECT_EQ(owner->setMemoryMap(map), dl::DL_OK);
  owners.push_back(owner);
  return owner;
}

std::shared_ptr<dl::IMemoryUser> IoDrvTest::useMemory(const std::string& address, ReadMap* map) {
  std::shared_ptr<dl::IMemoryUser> user;
  EXPECT_EQ(system->factory()->openMemory(user, address), dl::DL_OK) << address;
  if (!user) return user;
  // Recorded before the wait, so TearDown closes it even if no map appears.
  users.push_back(user);
  ReadMap read;
  const bool ok = eventually([&] {
    // An input memory whose owner has not written yet answers its map
    // with DL_RT_INVALIDMEMORYMAP; the map itself is there.
    dl::Variant v;
    user->getMemoryMap(v);
    return readMap(v, read) && !read.variables.empty();
  });
  EXPECT_TRUE(ok) << "no map of " << address;
  if (map != nullptr) *map = read;
  return user;
}

bool IoDrvTest::eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A last check catches a condition that came true during the final sleep; with a zero timeout it
  // is the only one.
  return pred();
}

}  // namespace plc::cmp::datalayer::test
