// Steps and events from users through the profile: fuzzed descriptors are
// appended, the group and its events are checked, started and run for a few
// cycles with fuzzed master positions. Every call answers a result code;
// nothing crashes, hangs or hands out a non-finite slave position.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "motion/flexprofile/profile.h"

using namespace motion::flexprofile;

namespace {

template <typename T>
bool take(const uint8_t*& data, size_t& size, T* out) {
  if (size < sizeof(T)) {
    return false;
  }
  std::memcpy(out, data, sizeof(T));
  data += sizeof(T);
  size -= sizeof(T);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Profile p;
  uint8_t counts = 0;
  if (!take(data, size, &counts)) return 0;
  const unsigned steps = 1 + (counts & 7u);
  const unsigned events = (counts >> 3) & 7u;
  uint8_t flags = 0;
  take(data, size, &flags);
  p.setCheckLevel(flags % 3);
  p.setSlaveModuloMode((flags & 4) != 0);
  p.setMasterModuloMode(0, (flags & 8) != 0);
  for (unsigned i = 0; i < steps; ++i) {
    FML_SegmentDescriptor d{};
    double* fields[] = {&d.dGain, &d.dRange, &d.dVelLeft, &d.dAccLeft, &d.dVelRight, &d.dAccRight, &d.dLambda};
    for (double* f : fields) take(data, size, f);
    uint16_t type = 0;
    uint8_t mode = 0, master = 0;
    take(data, size, &type);
    take(data, size, &mode);
    take(data, size, &master);
    d.eLawType = type;
    if ((d.eLawType & 0xFFu) != 0 && (d.eLawType >> 8) == 0) {
      d.eLawType &= 0xFF00u;  // no cam-table manager here
    }
    d.eStepMode = mode % 6;
    d.uMaster = master % 3;
    p.appendSegment(0, &d);
  }
  std::vector<FML_EventDescriptor> ev(events);
  for (auto& e : ev) {
    take(data, size, &e.uSegment);
    take(data, size, &e.eTrigger);
    take(data, size, &e.dValue);
    take(data, size, &e.uMaster);
    take(data, size, &e.eAction);
    take(data, size, &e.uBit);
  }
  unsigned err = 0;
  p.changeEventGroup(events, 0, ev.data(), &err);
  p.checkProfileGroup(0, &err);
  double start[2] = {0.0, 0.0};
  take(data, size, &start[0]);
  uint8_t startMode = 0;
  take(data, size, &startMode);
  p.setStart(FML_SegmentID{0, 0}, startMode % 6, false, 1, start, 0.0, nullptr, 0.0, 0.0);
  double master = std::isfinite(start[0]) ? start[0] : 0.0;
  for (int i = 0; i < 32; ++i) {
    double dist = 0.0;
    if (!take(data, size, &dist)) dist = 0.5;
    if (std::isfinite(dist) && std::fabs(dist) < 1e12) master += dist;
    p.updateMasterPosition(0, master);
    p.updateMasterPosition(1, dist);
    double out = 0.0;
    unsigned events2 = 0;
    p.calculate(&out, &events2);
    if (!std::isfinite(out)) std::abort();
  }
  return 0;
}
