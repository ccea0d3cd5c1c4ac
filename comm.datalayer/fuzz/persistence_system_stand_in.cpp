// The persistence target is built from the persistence sources alone: this
// stands in for the few members of the data-layer system the persistence
// asks for (its options, its JSON converter, no factory and so no retain
// memory).

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"

namespace comm::datalayer {

DatalayerSystem::DatalayerSystem(const std::string&, DatalayerSystemOptions options)
    : m_datalayerCItf{}, m_flatbuffersCItf{}, m_options(std::move(options)) {}
DatalayerSystem::~DatalayerSystem() { delete m_jsonConverter; }
const DatalayerSystemOptions& systemOptionsOf(const DatalayerSystem& system) { return system.m_options; }
IFlatbufferJson* DatalayerSystem::jsonConverter() {
  if (m_jsonConverter == nullptr) m_jsonConverter = new FlatbufferJson();
  return m_jsonConverter;
}
Factory* DatalayerSystem::factory() { return nullptr; }
std::string DatalayerSystem::getBrokerBindNode(BindNode) const { return std::string(); }
DlResult DatalayerSystem::persistNvram() { return DL_RT_INVALID_RETAIN; }

}  // namespace comm::datalayer
