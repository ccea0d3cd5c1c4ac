// The simulated machine's bus inside the host: a segment of drives attached
// to the port the EtherCAT instance names, so the master's frames reach the
// drives by function call where no veth pair can be made.
//
// Framework properties:
//   machine.segment.file  segment description (default: resources/segment.json
//                         of this bundle)
//   machine.segment.port  port to attach to (default "lo"); "none" attaches
//                         nothing, for a host whose segment runs as a process

#include <cstdio>
#include <memory>
#include <string>

#include "ecat_segment/segment.h"
#include "ecm_sim.h"
#include "masterstack/ecm_results.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"

namespace {

bool processFrame(void* context, uint8_t* frame, size_t size) {
  return static_cast<ecat_segment::Segment*>(context)->processFrame(frame, size);
}

std::string property(fw_bundle_context* context, const char* name, const std::string& fallback) {
  const char* value = nullptr;
  if (bundleContext_getProperty(context, name, &value) != FW_OK || value == nullptr || value[0] == '\0') return fallback;
  return value;
}

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  ~Activator() override { detach(); }

  void init() override {
    const std::string port = property(m_context, "machine.segment.port", "lo");
    if (port == "none") return;
    const std::string file = property(m_context, "machine.segment.file", getBundleRootPath() + "/resources/segment.json");
    ecat_segment::SegmentDescription description;
    std::string error;
    if (!ecat_segment::loadDescription(file, description, error)) {
      std::fprintf(stderr, "machine segment: %s: %s\n", file.c_str(), error.c_str());
      return;
    }
    auto segment = std::make_unique<ecat_segment::Segment>(description);
    const uint32_t attached = ecmSimAttach(port.c_str(), &processFrame, segment.get());
    if (attached != ECM_S_OK) {
      std::fprintf(stderr, "machine segment: port %s cannot be attached: 0x%08x\n", port.c_str(),
                   static_cast<unsigned>(attached));
      return;
    }
    m_port = port;
    m_segment = std::move(segment);
    std::fprintf(stdout, "machine segment: %zu slaves on %s\n", m_segment->slaveCount(), m_port.c_str());
    std::fflush(stdout);
  }

  // The master bundles stop first (reverse start order); no frame is on
  // its way when the segment goes.
  void deinit() override { detach(); }

 private:
  void detach() {
    if (!m_segment) return;
    ecmSimDetach(m_port.c_str());
    m_segment.reset();
  }

  std::string m_port;
  std::unique_ptr<ecat_segment::Segment> m_segment;
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
