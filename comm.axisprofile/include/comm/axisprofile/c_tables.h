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

void fillProfileTable(IAxisProfileC* table, IAxisProfileInternal* profile);
void fillCommandTable(IAxisProfileCommandC* table, AxisProfileCommand* part);
void fillStatusControlTable(IAxisProfileStatusControlC* table, AxisProfileStatusControl* part);
void fillCyclicDataTable(IAxisProfileCyclicDataC* table, AxisProfileCyclicData* part);
void fillDiagMsgTable(IAxisProfileDiagMsgC* table, AxisProfileDiagMsg* part);
void fillBootingConfigTable(IAxisProfileBootingConfigC* table, AxisProfileBootingConfig* part);
void fillProbeTable(IAxisProfileProbeC* table, AxisProfileProbe* part);

}  // namespace comm::axisprofile
