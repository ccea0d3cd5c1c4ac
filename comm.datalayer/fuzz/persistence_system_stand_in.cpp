// The persistence target is built from the persistence sources alone: this
// stands in for the few members of the data-layer system the persistence
// asks for (its options, its JSON converter, no factory and so no retain
// memory).

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"

namespace comm::datalayer {

namespace detail {
void registerComplianceRules() noexcept {}
void deleteComplianceChecker(ComplianceChecker*) noexcept {}
}  // namespace detail

struct DatalayerSystem::Impl {
  DatalayerSystemOptions options;
  FlatbufferJson converter;
};

DatalayerSystem::DatalayerSystem(const std::string&, DatalayerSystemOptions options)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->options = std::move(options);
}
DatalayerSystem::~DatalayerSystem() = default;
const DatalayerSystemOptions& DatalayerSystem::getOptions() const { return m_impl->options; }
IFlatbufferJson* DatalayerSystem::jsonConverter() { return &m_impl->converter; }
Factory* DatalayerSystem::factory() { return nullptr; }
DlResult DatalayerSystem::persistNvram() { return DL_RT_INVALID_RETAIN; }

}  // namespace comm::datalayer
