#include "fake_master.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "comm/axisprofile/axisprofile_constants.h"

// The data layer's ZeroMQ and crypto libraries are not built for
// ThreadSanitizer; their inner races are not ours.
extern "C" const char* __tsan_default_suppressions() {
  // ThreadSanitizer calls this hook by name at startup and expects one suppression per line, so
  // each entry needs its own newline. "race:" matches names in a reported stack, while
  // "called_from_lib:" ignores intercepted calls made from that library.
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "called_from_lib:libsodium.so.23\n"
         "race:libsodium.so.23\n"
         "race:crypto_secretbox_open_detached\n"
         "called_from_lib:libpgm-5.3.so.0\n"
         "race:libpgm-5.3.so.0\n"
         "called_from_lib:libcrypto.so.3\n"
         "called_from_lib:libssl.so.3\n";
}

namespace axprof_test {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "axprof-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated copy
  // instead of the string itself.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) m_path = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // m_path is empty if mkdtemp failed, and then there is nothing to remove. The error_code
  // overload reports file system errors without throwing out of the destructor.
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

// Polls about every 5 ms and may call the condition many times, so it must be repeatable. The last
// call after the deadline catches a condition that came true during the final sleep; with a
// timeout of 0 it is checked just once.
bool eventually(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

Variant flatbufferValue(flatbuffers::FlatBufferBuilder& b, flatbuffers::uoffset_t root) {
  // Finish must come before GetBufferPointer and GetSize, which are only valid on a finished
  // buffer.
  b.Finish(flatbuffers::Offset<void>(root));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

namespace {
// Returns the request table held in field 0 of the root, or null if the data is absent, is not a
// flatbuffer, is shorter than 12 bytes or lacks that field. Callers have to handle null.
const flatbuffers::Table* requestOf(const Variant* data) {
  if (data == nullptr || data->getType() != comm::datalayer::VariantType::FLATBUFFERS || data->getSize() < 12)
    return nullptr;
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(data->getData());
  return root->GetPointer<const flatbuffers::Table*>(vt(0));
}

// Root { response: { fields } } built by `fill` between StartTable and EndTable.
Variant responseValue(const std::function<void(flatbuffers::FlatBufferBuilder&)>& prepare,
                      const std::function<void(flatbuffers::FlatBufferBuilder&)>& fill, int responseField = 1) {
  flatbuffers::FlatBufferBuilder b;
  // Without this, a value equal to its default is left out of the table. A slave state of 0, added
  // with default 0, would then be missing from the answer instead of present as 0.
  b.ForceDefaults(true);
  // Strings and vectors must be created here, because FlatBuffers does not allow building them
  // while a table is open.
  if (prepare) prepare(b);
  const auto start = b.StartTable();
  fill(b);
  const auto response = b.EndTable(start);
  const auto root = b.StartTable();
  // Field 1 of the root is the usual place for the response, as field 0 holds the request. The
  // slave count and master status answers pass 0 instead.
  b.AddOffset(vt(responseField), flatbuffers::Offset<void>(response));
  return flatbufferValue(b, b.EndTable(root));
}
}  // namespace

FakeMaster::FakeMaster(comm::datalayer::IProvider* provider, const std::string& instance)
    : m_provider(provider),
      m_master(std::string(comm::axisprofile::DL_ADDRESS_FIELDBUS_ECAT_MASTER_INSTANCES) + "/" + instance) {
  // The provider keeps a pointer to this object for each address, so the destructor has to
  // unregister the same list while the provider still exists.
  for (const char* node : NODES) m_provider->registerNode(m_master + node, this);
}

FakeMaster::~FakeMaster() {
  for (const char* node : NODES) m_provider->unregisterNode(m_master + node);
}

// Answers queue up per full address and each serves one request, in order. After two injections
// for a node, its first two requests get them and the third is answered from the slaves again.
void FakeMaster::inject(const std::string& node, InjectedAnswer answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_injected[m_master + node].push_back(std::move(answer));
}

// Returns true if it has answered the request, in which case the caller must not call the callback
// again. The address is compared as received, before onRead trims a trailing slash.
bool FakeMaster::injected(const std::string& address, const ResponseCallback& callback) {
  std::optional<InjectedAnswer> answer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_injected.find(address);
    if (it == m_injected.end() || it->second.empty()) return false;
    // The answer is moved into a local so the lock can be released before the callback runs; a
    // callback that calls inject would otherwise block on m_mutex. The value pointer handed over
    // is valid only during that call.
    answer = std::move(it->second.front());
    it->second.erase(it->second.begin());
  }
  callback(answer->result, answer->value ? &*answer->value : nullptr);
  return true;
}

// Records only requests to NODES[5], as the kind letter followed by field 2 in decimal: a read of
// 0x6040 becomes "R24640". Without a request table the number is 0. It runs before the injected
// answers, so those requests are logged too.
void FakeMaster::logSdo(char kind, const std::string& address, const Variant* data) {
  if (address != m_master + NODES[5]) return;
  const flatbuffers::Table* request = requestOf(data);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sdoLog.push_back(kind + std::to_string(request != nullptr ? request->GetField<uint16_t>(vt(2), 0) : 0));
}

void FakeMaster::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  ++requests;
  logSdo('R', address, data);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (data != nullptr) lastRequest = *data;
  }
  if (injected(address, callback)) return;
  std::string node = address.substr(m_master.size());
  if (!node.empty() && node.back() == '/') node.pop_back();
  const flatbuffers::Table* request = requestOf(data);
  // Finds the slave whose address is in the given request field. An absent field reads as 0, and
  // null covers both a missing request and an unknown address.
  auto slaveOf = [&](int field) -> FakeSlave* {
    if (request == nullptr) return nullptr;
    auto it = slaves.find(request->GetField<uint16_t>(vt(field), 0));
    return it == slaves.end() ? nullptr : &it->second;
  };
  if (node == NODES[7]) {
    const Variant v = responseValue(nullptr, [&](auto& b) {
      b.template AddElement<uint32_t>(vt(0), static_cast<uint32_t>(slaves.size()), 0);
    }, 0);
    return callback(DL_OK, &v);
  }
  if (node == NODES[8]) {
    FakeSlave* slave = slaveOf(1);
    if (slave == nullptr) return callback(DL_SUBMODULE_FAILURE, nullptr);
    // The offset is created in the first lambda and used in the second, so it lives outside both.
    flatbuffers::Offset<flatbuffers::String> name;
    const Variant v = responseValue([&](auto& b) { name = b.CreateString(slave->name); },
                                    [&](auto& b) {
                                      b.AddOffset(vt(9), name);
                                      b.template AddElement<uint32_t>(vt(10), slave->protocols, 0);
                                    });
    return callback(DL_OK, &v);
  }
  if (node == NODES[0]) {
    const Variant v = responseValue(nullptr, [&](auto& b) {
      b.template AddElement<uint16_t>(vt(1), 1, 0);
      b.template AddElement<uint16_t>(vt(0), masterState, 0);
    });
    callback(DL_OK, &v);
  } else if (node == NODES[1]) {
    const Variant v = responseValue(nullptr, [&](auto& b) { b.template AddElement<uint32_t>(vt(0), masterStatus, 0); }, 0);
    callback(DL_OK, &v);
  } else if (node == NODES[2] || node == NODES[3] || node == NODES[4]) {
    FakeSlave* slave = slaveOf(1);
    if (slave == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
    Variant v;
    if (node == NODES[2]) {
      v = responseValue(nullptr, [&](auto& b) {
        b.template AddElement<uint16_t>(vt(1), 1, 0);
        b.template AddElement<uint16_t>(vt(0), slave->state, 0);
      });
    } else if (node == NODES[3]) {
      v = responseValue(nullptr, [&](auto& b) { b.template AddElement<uint32_t>(vt(0), slave->status, 0); });
    } else {
      v = responseValue(nullptr, [&](auto& b) {
        b.template AddElement<uint32_t>(vt(4), slave->dcShift, 0);
        b.template AddElement<uint32_t>(vt(3), 0, 0);
        b.template AddElement<uint32_t>(vt(2), slave->dcOutputDelay, 0);
        b.template AddElement<uint8_t>(vt(1), 0, 0);
        b.template AddElement<uint8_t>(vt(0), slave->dcActive ? 1 : 0, 0);
      });
    }
    callback(DL_OK, &v);
  } else if (node == NODES[5] || node == NODES[6]) {
    FakeSlave* slave = slaveOf(1);
    if (slave == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
    const std::vector<uint8_t>* bytes = nullptr;
    if (node == NODES[5]) {
      // The request needs no null check here: slaveOf returns a slave only when there is a
      // request.
      auto it = slave->sdo.find({request->GetField<uint16_t>(vt(2), 0), request->GetField<uint8_t>(vt(3), 0)});
      if (it != slave->sdo.end()) bytes = &it->second;
    } else {
      auto it = slave->soe.find({request->GetField<uint8_t>(vt(2), 0), request->GetField<uint16_t>(vt(4), 0)});
      if (it != slave->soe.end()) bytes = &it->second;
    }
    // Only an absent key fails; a stored empty vector is answered with DL_OK and no bytes.
    if (bytes == nullptr) return callback(DL_SUBMODULE_FAILURE, nullptr);  // the drive's abort
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> vec;
    const Variant v = responseValue([&](auto& b) { vec = b.CreateVector(*bytes); },
                                    [&](auto& b) {
                                      if (node == NODES[6]) b.template AddElement<uint8_t>(vt(0), 0x40, 0);
                                      // The bytes sit in field 0 for NODES[5], but in field 1 for
                                      // NODES[6], whose field 0 is taken by the byte above.
                                      b.AddOffset(vt(node == NODES[5] ? 0 : 1), vec);
                                    });
    callback(DL_OK, &v);
  } else {
    callback(DL_INVALID_ADDRESS, nullptr);
  }
}

void FakeMaster::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  ++requests;
  logSdo('W', address, data);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (data != nullptr) lastRequest = *data;
  }
  if (injected(address, callback)) return;
  const std::string node = address.substr(m_master.size());
  const flatbuffers::Table* request = requestOf(data);
  if (request == nullptr) return callback(DL_TYPE_MISMATCH, nullptr);
  auto it = slaves.find(request->GetField<uint16_t>(vt(1), 0));
  // An unknown slave gives DL_SUBMODULE_FAILURE here, whereas reads of NODES[2] to NODES[6] give
  // DL_TYPE_MISMATCH.
  if (it == slaves.end()) return callback(DL_SUBMODULE_FAILURE, nullptr);
  const auto* bytes = request->GetPointer<const flatbuffers::Vector<uint8_t>*>(vt(5));
  // Absent data is stored as an empty value, so the key exists afterwards and can be read.
  const std::vector<uint8_t> value = bytes != nullptr ? std::vector<uint8_t>(bytes->begin(), bytes->end())
                                                      : std::vector<uint8_t>();
  if (node == NODES[5]) {
    // Creates the entry or replaces it, under the same key fields that onRead uses, so the next
    // read returns what was written.
    it->second.sdo[{request->GetField<uint16_t>(vt(2), 0), request->GetField<uint8_t>(vt(3), 0)}] = value;
  } else if (node == NODES[6]) {
    it->second.soe[{request->GetField<uint8_t>(vt(2), 0), request->GetField<uint16_t>(vt(4), 0)}] = value;
  } else {
    return callback(DL_INVALID_ADDRESS, nullptr);
  }
  callback(DL_OK, nullptr);
}

comm::datalayer::DatalayerSystemOptions fastOptions() {
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  options.clientOptions.reconnectMs = 50;
  options.clientOptions.readyWaitMs = 2000;
  options.clientOptions.disconnectPauseMs = 5;
  options.providerOptions.ackWaitMs = 2000;
  options.providerOptions.reconnectMs = 50;
  options.providerOptions.disconnectPauseMs = 5;
  options.providerOptions.endPauseMs = 5;
  options.providerOptions.holder.keepAlivePeriodMs = 50;
  return options;
}

// The directory has to exist before the system is built, since its path is passed in.
DatalayerEnv::DatalayerEnv() : m_system(std::make_unique<comm::datalayer::DatalayerSystem>(m_dir.path(), fastOptions())) {
  m_system->start(true);
  m_provider = m_system->factory()->createProvider("ipc://");
  // The nodes are registered before the provider starts.
  m_master = std::make_unique<FakeMaster>(m_provider, "ethercatmaster");
  m_provider->start();
}

DatalayerEnv::~DatalayerEnv() {
  // The order matters: FakeMaster unregisters through the provider, so it goes first, and the
  // provider is stopped and deleted while the system that made it is still running.
  m_master.reset();
  if (m_provider != nullptr) {
    m_provider->stop();
    delete m_provider;
  }
  m_system->stop(false);
  m_system.reset();
}

comm::datalayer::IDataLayerFactory* DatalayerEnv::factory() { return m_system->factory(); }

// The environment keeps no pointer to the client, so its lifetime is up to the caller. If either
// wait times out, the client is returned all the same.
comm::datalayer::IClient* DatalayerEnv::createClient() {
  comm::datalayer::IClient* client = m_system->factory()->createClient("ipc://");
  eventually([&] { return client->isConnected(); });
  // Wait until the master's nodes are known to the broker.
  Variant probe;
  const std::string address = m_master->masterAddress() + FakeMaster::NODES[1];
  // NODES[1] suits the probe because it is answered without a request table or a slave; any result
  // other than DL_INVALID_ADDRESS ends the wait. Probes that reach the master raise its request
  // counter and would use up an answer injected for that node.
  eventually([&] { return !(client->readSync(address, &probe, "") == DlResult(DL_INVALID_ADDRESS)); });
  return client;
}

}  // namespace axprof_test
