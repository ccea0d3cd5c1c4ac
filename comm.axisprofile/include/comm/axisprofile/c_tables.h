#pragma once
// Filling of the per-axis C tables: each part fills its own table in its
// constructor, the profile its profile table in createCInterface.

#include "comm/axisprofile/axisprofile_c.h"

namespace comm::axisprofile {

class IAxisProfileInternal;
class AxisProfileCommand;
class AxisProfileStatusControl;
class AxisProfileDiagMsg;
class AxisProfileCyclicData;
class AxisProfileBootingConfig;
class AxisProfileProbe;

[[gnu::visibility("hidden")]] void fillProfileTable(IAxisProfileC* table, IAxisProfileInternal* profile);
[[gnu::visibility("hidden")]] void fillCommandTable(IAxisProfileCommandC* table, AxisProfileCommand* part);
[[gnu::visibility("hidden")]] void fillStatusControlTable(IAxisProfileStatusControlC* table, AxisProfileStatusControl* part);
[[gnu::visibility("hidden")]] void fillCyclicDataTable(IAxisProfileCyclicDataC* table, AxisProfileCyclicData* part);
[[gnu::visibility("hidden")]] void fillDiagMsgTable(IAxisProfileDiagMsgC* table, AxisProfileDiagMsg* part);
[[gnu::visibility("hidden")]] void fillBootingConfigTable(IAxisProfileBootingConfigC* table, AxisProfileBootingConfig* part);
[[gnu::visibility("hidden")]] void fillProbeTable(IAxisProfileProbeC* table, AxisProfileProbe* part);

}  // namespace comm::axisprofile
