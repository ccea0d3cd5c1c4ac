// Step descriptors from users: fuzzed values applied to a step, checked,
// prepared and evaluated. Every call answers a result code; nothing crashes
// and no evaluation of a prepared law gives a non-finite value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "motion/flexprofile/fml_types.h"
#include "motion/flexprofile/segment.h"
#include "motion/flexprofile/segment_event.h"
#include "object_makers.h"

namespace motion::flexprofile {
// The step's law, as the profile reaches it.
struct ProfileAccess {
  static Law* law(const Segment& s) { return s.law(); }
};
}  // namespace motion::flexprofile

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
  auto* d = new FML_SegmentDescriptor{};
  double* fields[] = {&d->dGain,      &d->dRange,    &d->dVelLeft,  &d->dAccLeft,  &d->dJrkLeft,
                      &d->dVelRight,  &d->dAccRight, &d->dJrkRight, &d->dVelLimit, &d->dAccLimit,
                      &d->dDecLimit,  &d->dJrkLimitAcc, &d->dJrkLimitDec, &d->dLambda};
  for (double* f : fields) {
    if (!take(data, size, f)) {
      delete d;
      return 0;
    }
  }
  uint32_t type = 0;
  uint32_t mode = 0;
  uint32_t master = 0;
  take(data, size, &type);
  take(data, size, &mode);
  take(data, size, &master);
  d->eLawType = type & 0xFFFFu;
  d->eStepMode = mode;
  d->uMaster = master;
  double table[16];
  uint8_t points = 0;
  take(data, size, &points);
  points %= 17;
  for (unsigned i = 0; i < points; ++i) {
    table[i] = 0.0;
    take(data, size, &table[i]);
  }
  d->pdPointTable = points > 0 ? table : nullptr;
  d->uNumPoints = points;
  d->pcFileName = nullptr;
  if ((d->eLawType & 0xFFu) != 0 && (d->eLawType >> 8) == 0) {
    d->eLawType &= 0xFF00u;  // cam tables need a manager, which the fuzzer has none of
  }
  Segment step;
  const FML_Result r = step.reinit(d, nullptr);
  if (FML_FAILED(r)) {
    delete d;
    return 0;
  }
  // The descriptor's table is copied by the law: drop the pointer to the stack.
  step.getDescriptor()->pdPointTable = nullptr;
  Law* law = ProfileAccess::law(step);
  FML_SegmentValidStatus status = 0;
  law->checkValid(&status);
  if (FML_SUCCEEDED(law->init())) {
    double range = 0.0;
    law->getGainX(&range);
    double offset = 0.0;
    law->getOffsetX(&offset);
    for (int i = 0; i <= 8; ++i) {
      for (FML_Derivation dv = 0; dv <= 4; ++dv) {
        double out = 0.0;
        if (FML_SUCCEEDED(law->calculate(dv, offset + range * i / 8.0, &out)) && !std::isfinite(out)) {
          std::abort();
        }
      }
    }
    law->precalcCharacteristic();
    for (FML_CharacteristicType t = 0; t <= 8; ++t) {
      double c = 0.0;
      law->getCharacteristic(t, &c);
    }
  }
  // An event of the fuzzed kind on the same values.
  FML_EventDescriptor e{};
  e.eTrigger = mode % 6;
  e.dValue = d->dGain;
  e.uMaster = master;
  if (SegmentEvent* ev = createSegmentEvent(e.eTrigger)) {
    ev->init(&e);
    const double pos[2] = {d->dRange, d->dVelLeft};
    const double delta[2] = {d->dAccLeft, d->dJrkLeft};
    bool fired = false;
    ev->reset(pos, delta, pos);
    ev->process(fired, pos, delta, pos, delta);
    delete ev;
  }
  return 0;
}
