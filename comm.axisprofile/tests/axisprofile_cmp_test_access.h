#pragma once
// The component's provider manager, which the tests read and whose waits
// they shorten.

#include "comm/axisprofile/axisprofile_cmp.h"

namespace comm::axisprofile {

struct AxisProfileCmpTestAccess {
  static provider::ProviderMgr& providerMgr(AxisProfileCmp& c) { return c.m_providerMgr; }
};

}  // namespace comm::axisprofile
