#pragma once
// Makers the library's own objects share; kept out of the exported symbols.
#include <cstdint>

#include "motion/flexprofile/cam_data.h"
#include "motion/flexprofile/fml_types.h"

namespace motion::flexprofile {

class Law;
class SegmentEvent;

// The law a step makes for a law type, or null (K_FML_E_INVALID_MOTION_LAW).
[[gnu::visibility("hidden")]] Law* createSegmentLaw(FML_SegmentLawType type, ICamData* camData);

// The event object of a trigger kind (0..4), or null for any other kind
// (K_FML_E_EVTCHECK_TRIGGER_INVALID).
[[gnu::visibility("hidden")]] SegmentEvent* createSegmentEvent(uint32_t trigger);

}  // namespace motion::flexprofile
