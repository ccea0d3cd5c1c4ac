#pragma once
// A data-layer client of a booted host's broker, for host tests: a
// data-layer system of its own without a broker, connected over the host's
// base folder. Header only; the test links the data-layer library.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "diagnosis_generated.h"

namespace testing_support {

class HostBrokerClient {
 public:
  ~HostBrokerClient() { close(); }

  bool connect(const std::string& baseDir, int timeoutMs = 5000) {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    options.clientOptions.readyWaitMs = 2000;
    m_system = std::make_unique<comm::datalayer::DatalayerSystem>(baseDir, options);
    m_system->start(false);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    for (int waited = 0; m_client != nullptr && waited < timeoutMs && !m_client->isConnected(); waited += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_client != nullptr && m_client->isConnected();
  }
  void close() {
    m_client.reset();
    if (m_system) m_system->stop(false);
    m_system.reset();
  }
  comm::datalayer::IClient* operator->() const { return m_client.get(); }

 private:
  std::unique_ptr<comm::datalayer::DatalayerSystem> m_system;
  std::unique_ptr<comm::datalayer::IClient> m_client;
};

// "main/detail text @entity" of an answer's diagnosis, then one line per
// cause; empty when the answer is no diagnosis.
inline std::vector<std::string> diagnosisLines(const comm::datalayer::Variant& v) {
  std::vector<std::string> lines;
  if (v.getType() != comm::datalayer::VariantType::FLATBUFFERS) return lines;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return lines;
  const auto line = [](const comm::datalayer::Diagnosis& x) {
    char codes[32];
    std::snprintf(codes, sizeof codes, "%08X/%08X ", x.mainDiagnosisCode(), x.detailedDiagnosisCode());
    std::string l = codes + (x.dynamicDescription() != nullptr ? x.dynamicDescription()->str() : std::string());
    if (x.entity() != nullptr && x.entity()->size() != 0) l += " @" + x.entity()->str();
    return l;
  };
  const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(v.getData());
  lines.push_back(line(*d));
  if (d->cause() != nullptr) {
    for (const comm::datalayer::Diagnosis* c : *d->cause()) lines.push_back(line(*c));
  }
  return lines;
}

}  // namespace testing_support
